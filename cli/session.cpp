#include "cli/session.h"

#include <cstring>

namespace rkv::cli {

ModuleSession::ModuleSession(std::unique_ptr<HidTransport> transport, bool simulate,
                             std::chrono::microseconds tick, std::function<void(const QString&)> print)
    : transport_(std::move(transport)),
      simulate_(simulate),
      tick_(tick),
      print_(std::move(print)),
      worker_(model_, *transport_, *this) {
    ApplyDefaults(model_, QString());
    if (simulate_) {
        model_.SimulationMode = 1;
        // The simulated module identifies as itself; its identity word
        // chooses the flash layout of an update.
        model_.SoftwareCode = model_.simulated.SoftwareCode;
    }
    model_.MainWindow = this;
    model_.FirmwarePageWindow = &page_;
}

ModuleSession::~ModuleSession() { stop(); }

bool ModuleSession::start() {
    // A complete poll is announced to the page: it tells that every record
    // has been read.
    model_.PollNotifyBeforeUpdate = 1;
    nextTick_ = Clock::now() + tick_;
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

void ModuleSession::tick() { model_.tickPause(); }

void ModuleSession::takeAnswer(int code) {
    // As the main window does on phase 1 of a read.
    const ReadRecordSlot slot = ReadRecordSlotFor(model_, code);
    if (slot.exchange == nullptr) return;
    std::lock_guard<std::mutex> lock(model_.ExchangeLock);
    std::memcpy(slot.current, slot.exchange, slot.size);
}

std::optional<SessionEvent> ModuleSession::next(Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        const auto now = Clock::now();
        if (now >= nextTick_) {
            tick();
            nextTick_ += tick_;
            // A thread held up for long does not catch up in a burst.
            if (nextTick_ < now) nextTick_ = now + tick_;
        }
        if (!queue_.empty()) {
            SessionEvent event = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            if (event.kind == SessionEvent::Kind::Main && event.lParam == 1) takeAnswer(event.code);
            return event;
        }
        if (now >= deadline) return std::nullopt;
        ready_.wait_until(lock, std::min(nextTick_, deadline));
    }
}

}  // namespace rkv::cli
