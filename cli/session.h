// One module driven through the exchange worker without a window: the
// session plays the user-interface thread. It receives the worker's
// notifications in a queue, copies read answers into the current records as
// the main window does, counts the worker's pauses down as timer 1 does (it
// sleeps until a pause would end, woken when the worker stores one), and
// answers the worker's message boxes without asking anyone: each message is
// printed, and the offer of simulation mode is declined.
#pragma once

#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "model/device_model.h"
#include "model/ports.h"
#include "usb/hid_transport.h"
#include "usb/usb_worker.h"

namespace rkv::cli {

// The exit status a message of the worker ends a module's job with (no
// access, no module, a module or link error); kExitOk for the others.
int WorkerMessageStatus(const QString& text);

struct SessionEvent {
    enum class Kind { Main, Page, Message };
    Kind kind = Kind::Main;
    int code = 0;    // notification code
    int lParam = 0;  // phase, outcome or failed command
    QString text;    // Message: the text shown
};

class ModuleSession final : public NotificationSink, public UserPrompts, public PauseListener {
public:
    using Clock = std::chrono::steady_clock;

    // `print` receives every message shown, from any thread. In simulation
    // mode the transport is never used for I/O.
    ModuleSession(std::unique_ptr<HidTransport> transport, bool simulate, std::chrono::microseconds tick,
                  std::function<void(const QString&)> print);
    ~ModuleSession() override;

    // Starts the worker. It identifies the module and reads every record; a
    // complete poll is reported as a page event USB_PollBeforeUpdate.
    bool start();
    void stop();

    // The next event, counting the pause down meanwhile; nothing once
    // `deadline` has passed.
    std::optional<SessionEvent> next(Clock::time_point deadline);

    DeviceModel& model() { return model_; }

    // NotificationSink (the main window).
    void postUsbNotify(int code, int lParam) override;
    void postCommand(int commandId) override;
    // UserPrompts.
    PromptAnswer message(const QString& text, PromptIcon icon, PromptButtons buttons) override;
    std::optional<QString> chooseFile(const FileDialogRequest& request) override;
    // PauseListener: the worker stored a pause; next() sets its wake-up.
    void pauseStored() override;

private:
    class PageSink final : public NotificationSink {
    public:
        explicit PageSink(ModuleSession& session) : session_(session) {}
        void postUsbNotify(int code, int lParam) override;
        void postCommand(int) override {}

    private:
        ModuleSession& session_;
    };

    void push(SessionEvent event);
    void takeAnswer(int code);

    DeviceModel model_;
    std::unique_ptr<HidTransport> transport_;
    bool simulate_;
    std::function<void(const QString&)> print_;
    PageSink page_{*this};
    UsbWorker worker_;

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<SessionEvent> queue_;
    bool pauseStored_ = false;
};

// A transport for simulation mode: it opens (so the worker starts without
// offering simulation) and is closed by the worker's first simulated turn.
class SimulationTransport final : public HidTransport {
public:
    bool init() override { return true; }
    OpenResult open(uint16_t, uint16_t) override {
        open_ = true;
        return OpenResult::Opened;
    }
    void setNonBlocking(bool) override {}
    int write(const uint8_t*, size_t) override { return -1; }
    int readTimeout(uint8_t*, size_t, int) override { return -1; }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    void exit() override { open_ = false; }

private:
    bool open_ = false;
};

}  // namespace rkv::cli
