#include "cli/session.h"

#include <algorithm>
#include <cstring>

#include "cli/cli.h"

namespace rkv::cli {

ModuleSession::ModuleSession(std::unique_ptr<HidTransport> transport, bool simulate,
                             std::chrono::microseconds tick, std::function<void(const QString&)> print)
    : transport_(std::move(transport)),
      simulate_(simulate),
      print_(std::move(print)),
      worker_(model_, *transport_, *this) {
    ApplyDefaults(model_);
    model_.setPauseTick(tick);
    if (simulate_) {
        model_.SimulationMode = 1;
        // The simulated module identifies as itself; its identity word
        // chooses the flash layout of an update.
        model_.SoftwareCode = model_.simulated.SoftwareCode;
    }
    model_.MainWindow = this;
    model_.FirmwarePageWindow = &page_;
    model_.setPauseListener(this);
}

ModuleSession::~ModuleSession() {
    stop();
    model_.setPauseListener(nullptr);
}

bool ModuleSession::start() {
    // A complete poll is announced to the page: it tells that every record
    // has been read.
    model_.PollNotifyBeforeUpdate = 1;
    return worker_.start();
}

void ModuleSession::stop() { worker_.stop(); }

void ModuleSession::push(SessionEvent event) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(event));
    }
    ready_.notify_all();
}

void ModuleSession::postUsbNotify(int code, int lParam) {
    push({SessionEvent::Kind::Main, code, lParam, QString()});
}

void ModuleSession::postCommand(int) {
    // Only the offer of simulation mode posts a command, and it is declined.
}

void ModuleSession::PageSink::postUsbNotify(int code, int lParam) {
    session_.push({SessionEvent::Kind::Page, code, lParam, QString()});
}

PromptAnswer ModuleSession::message(const QString& text, PromptIcon, PromptButtons buttons) {
    if (print_) print_(text);
    push({SessionEvent::Kind::Message, 0, 0, text});
    // Where the window would ask, the command line has decided: the only
    // question (simulation instead of the missing module) is declined.
    return buttons == PromptButtons::Ok ? PromptAnswer::Ok : PromptAnswer::Cancel;
}

std::optional<QString> ModuleSession::chooseFile(const FileDialogRequest&) { return std::nullopt; }

void ModuleSession::pauseStored() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pauseStored_ = true;
    }
    ready_.notify_all();
}

void ModuleSession::takeAnswer(int code) {
    // As the main window does on phase 1 of a read.
    const ReadRecordSlot slot = ReadRecordSlotFor(model_, code);
    if (slot.exchange.empty()) return;
    std::lock_guard<std::mutex> lock(model_.ExchangeLock);
    std::ranges::copy(slot.exchange, slot.current.begin());
}

std::optional<SessionEvent> ModuleSession::next(Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        const auto now = Clock::now();
        // As timer 1 does: the pause is counted when it would end, or when
        // the worker has stored a new one, not every tick.
        pauseStored_ = false;
        const std::optional<Clock::time_point> pauseEnd = model_.countPause(now);
        if (!queue_.empty()) {
            SessionEvent event = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            if (event.kind == SessionEvent::Kind::Main && event.lParam == 1) takeAnswer(event.code);
            return event;
        }
        if (now >= deadline) return std::nullopt;
        const Clock::time_point wake = pauseEnd ? std::min(*pauseEnd, deadline) : deadline;
        ready_.wait_until(lock, wake, [&] { return pauseStored_ || !queue_.empty(); });
    }
}

int WorkerMessageStatus(const QString& text) {
    if (text == QString::fromUtf8(kMsgNoPermission)) return kExitNoAccess;
    if (text == QString::fromUtf8(kMsgOfferSimulation)) return kExitNoModule;
    if (text == QString::fromUtf8(kMsgWrongDevice) || text == QString::fromUtf8(kMsgHidMissing))
        return kExitModuleError;
    return kExitOk;
}

}  // namespace rkv::cli
