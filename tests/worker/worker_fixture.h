// Fakes and a fixture for driving the exchange worker turn by turn against
// the module emulator, with the ticks of timer 1 given by the test.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "model/device_model.h"
#include "model/ports.h"
#include "tests/support/fake_prompts.h"
#include "tools/emulator/module_emulator.h"
#include "usb/usb_worker.h"

namespace rkv::test {

struct Notify {
    int code;
    int lParam;
    bool operator==(const Notify&) const = default;
};

inline void PrintTo(const Notify& n, std::ostream* os) { *os << "(" << n.code << ", " << n.lParam << ")"; }

// A window that records what was posted to it, from any thread.
class RecordingSink final : public NotificationSink {
public:
    void postUsbNotify(int code, int lParam) override {
        std::lock_guard<std::mutex> g(mutex_);
        notifies_.push_back({code, lParam});
    }
    void postCommand(int commandId) override {
        std::lock_guard<std::mutex> g(mutex_);
        commands_.push_back(commandId);
    }
    std::vector<Notify> notifies() const {
        std::lock_guard<std::mutex> g(mutex_);
        return notifies_;
    }
    std::vector<int> commands() const {
        std::lock_guard<std::mutex> g(mutex_);
        return commands_;
    }
    // The codes of the phase-0 posts: the commands in the order they started.
    std::vector<int> started() const {
        std::vector<int> codes;
        for (const Notify& n : notifies())
            if (n.code != USB_Error && n.lParam == 0) codes.push_back(n.code);
        return codes;
    }
    size_t count(Notify n) const {
        size_t c = 0;
        for (const Notify& m : notifies()) c += m == n ? 1 : 0;
        return c;
    }
    void clear() {
        std::lock_guard<std::mutex> g(mutex_);
        notifies_.clear();
        commands_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Notify> notifies_;
    std::vector<int> commands_;
};

// Message boxes answered from a script (a box nobody expected fails the
// test), with what the main window had been told when each box opened. In
// blocking mode a box stays open until cancelPending() ends it, as the
// user-interface thread's box would while that thread is busy.
class ScriptedPrompts final : public FakePrompts {
public:
    struct Shown {
        QString text;
        PromptIcon icon;
        PromptButtons buttons;
        size_t mainPostsBefore;  // posts to the main window before the box opened
    };

    explicit ScriptedPrompts(const RecordingSink* main = nullptr) : main_(main) {}

    void expect(const char* text, PromptAnswer answer) { expectMessage(QString::fromUtf8(text), answer); }
    void setBlocking(bool on) {
        std::lock_guard<std::mutex> g(mutex_);
        blocking_ = on;
    }

    PromptAnswer message(const QString& text, PromptIcon icon, PromptButtons buttons) override {
        {
            std::unique_lock<std::mutex> lk(mutex_);
            shown_.push_back({text, icon, buttons, main_ ? main_->notifies().size() : 0});
            if (blocking_) {
                ++open_;
                opened_.notify_all();
                const uint64_t generation = cancelGeneration_;
                cancelled_.wait(lk, [&] { return cancelGeneration_ != generation; });
                --open_;
                ++cancelledCount_;
                return buttons == PromptButtons::Ok ? PromptAnswer::Ok : PromptAnswer::Cancel;
            }
        }
        return FakePrompts::message(text, icon, buttons);
    }
    void cancelPending() override {
        std::lock_guard<std::mutex> g(mutex_);
        if (open_ > 0) {
            ++cancelGeneration_;
            cancelled_.notify_all();
        }
    }

    // Blocks until a box is open (blocking mode).
    void waitUntilOpen() {
        std::unique_lock<std::mutex> lk(mutex_);
        opened_.wait(lk, [&] { return open_ > 0; });
    }
    std::vector<Shown> shown() const {
        std::lock_guard<std::mutex> g(mutex_);
        return shown_;
    }
    size_t unanswered() const { return pendingMessages(); }
    int cancelledCount() const {
        std::lock_guard<std::mutex> g(mutex_);
        return cancelledCount_;
    }

private:
    const RecordingSink* main_;
    mutable std::mutex mutex_;
    std::condition_variable opened_, cancelled_;
    std::vector<Shown> shown_;
    bool blocking_ = false;
    int open_ = 0;
    uint64_t cancelGeneration_ = 0;
    int cancelledCount_ = 0;
};

// One tick of timer 1: lowers the pause by one while it is not 0.
inline void Tick(DeviceModel& model) { model.tickPause(); }

class WorkerFixture : public ::testing::Test {
protected:
    WorkerFixture() {
        ApplyDefaults(model);
        model.MainWindow = &main;
        worker.setSpinHook([this] {
            ++spinTicks;
            Tick(model);
        });
    }
    ~WorkerFixture() override { EXPECT_EQ(prompts.unanswered(), 0u) << "expected message boxes not shown"; }

    void ticks(int n) {
        for (int i = 0; i < n; ++i) Tick(model);
    }
    // Lets the running pause run out, then runs one turn.
    void step() {
        while (model.UsbPauseTicks.load() != 0) Tick(model);
        worker.runTurn();
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) step();
    }
    void startUp() { ASSERT_EQ(worker.startup(), 1); }
    // Start-up, identity and the first complete poll (13 reads after the identity).
    void startAndPoll() {
        startUp();
        steps(14);
        ASSERT_TRUE(model.AppointmentsValid.load());
        ASSERT_EQ(worker.currentTimeout(), kPollPauseTicks);
    }
    void request(int32_t code) { model.requestCommand(code); }
    // The command bytes (report id and byte 1) the host sent, in order.
    std::vector<std::pair<int, int>> wireHeads() const {
        std::vector<std::pair<int, int>> heads;
        for (const auto& r : emulator.received()) heads.emplace_back(r.bytes[0], r.bytes[1]);
        return heads;
    }
    ModuleEmulator::Records moduleRecords() {
        auto lk = emulator.lock();
        return emulator.records();
    }

    DeviceModel model;
    ModuleEmulator emulator;
    RecordingSink main;
    RecordingSink page;
    ScriptedPrompts prompts{&main};
    UsbWorker worker{model, emulator, prompts};
    int spinTicks = 0;
};

template <typename T>
bool SameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

}  // namespace rkv::test
