// Throughput of a firmware update through the real worker thread, and the
// worker's CPU use while it idles in simulation mode.
//
// A second thread plays the user-interface thread: it receives every
// notification through a queue (as posted events arrive), answers the
// firmware page's ones with the next request, and counts the worker's pauses
// as timer 1 does (it sleeps until a pause would end, woken when the worker
// stores one).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "model/device_model.h"
#include "model/ports.h"
#include "tools/emulator/module_emulator.h"
#include "tools/bench/timed_transport.h"
#include "tools/bench/timer_slack.h"
#include "tools/emulator/quiet_prompts.h"
#include "usb/firmware_transfer.h"
#include "usb/usb_worker.h"

namespace rkv {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The user-interface thread: one event queue for the main window and the
// firmware page, and timer 1.
class UiThread final : public PauseListener {
public:
    UiThread(DeviceModel& model, const std::vector<uint8_t>& image)
        : model_(model), image_(image), mainSink_(*this, false), pageSink_(*this, true) {
        model_.MainWindow = &mainSink_;
        model_.FirmwarePageWindow = &pageSink_;
        model_.setPauseListener(this);
        thread_ = std::thread([this] { loop(); });
    }
    ~UiThread() override {
        model_.setPauseListener(nullptr);
        {
            std::lock_guard<std::mutex> g(mutex_);
            quit_ = true;
        }
        ready_.notify_all();
        thread_.join();
        model_.MainWindow = nullptr;
        model_.FirmwarePageWindow = nullptr;
    }

    // Starts the update on the user-interface thread; returns when the page
    // has seen the finish (or a failure).
    void runUpdate() {
        post({kStartUpdate, 0, true});
        std::unique_lock<std::mutex> lk(mutex_);
        done_.wait(lk, [&] { return updateOver_; });
    }
    uint32_t blocks() const { return blocks_; }
    bool failed() const { return failed_; }
    uint64_t mainPosts() const { return mainPosts_; }

private:
    static constexpr int kStartUpdate = -1;
    struct Event {
        int code;
        int lParam;
        bool page;
    };
    class Sink final : public NotificationSink {
    public:
        Sink(UiThread& ui, bool page) : ui_(ui), page_(page) {}
        void postUsbNotify(int code, int lParam) override { ui_.post({code, lParam, page_}); }
        void postCommand(int commandId) override {
            // The menu command that switches simulation on.
            if (commandId == kCmdSimulationOn) ui_.post({commandId, 0, false});
        }

    private:
        UiThread& ui_;
        bool page_;
    };

    void post(Event e) {
        {
            std::lock_guard<std::mutex> g(mutex_);
            queue_.push_back(e);
        }
        ready_.notify_all();
    }

    void pauseStored() override {
        {
            std::lock_guard<std::mutex> g(mutex_);
            pauseStored_ = true;
        }
        ready_.notify_all();
    }

    void loop() {
        std::unique_lock<std::mutex> lk(mutex_);
        for (;;) {
            pauseStored_ = false;
            const std::optional<Clock::time_point> end = model_.countPause(Clock::now());
            const auto wake = [&] { return quit_ || pauseStored_ || !queue_.empty(); };
            if (end)
                ready_.wait_until(lk, *end, wake);
            else
                ready_.wait(lk, wake);
            if (quit_) return;
            while (!queue_.empty()) {
                const Event e = queue_.front();
                queue_.pop_front();
                lk.unlock();
                handle(e);
                lk.lock();
            }
        }
    }

    void handle(const Event& e) {
        if (e.code == kCmdSimulationOn) {
            model_.SimulationMode = 1;
            ResetLinkState(model_);
            return;
        }
        if (!e.page) {
            ++mainPosts_;
            return;
        }
        switch (e.code) {
            case kStartUpdate:
                blocks_ = 0;
                model_.requestCommand(USB_EraseFlash);
                break;
            case USB_EraseFlash:
            case USB_WriteBlock:
                if (e.lParam == 0) {
                    failed_ = true;
                    finishUpdate();
                    break;
                }
                if (e.code == USB_WriteBlock) ++blocks_;
                if (PrepareFirmwareBlock(model_.FirmwareBlock, image_.data(), image_.size(), blocks_,
                                         model_.SoftwareCode))
                    model_.requestCommand(USB_WriteBlock);
                else
                    model_.requestCommand(USB_FinishUpdate);
                break;
            case USB_FinishUpdate: finishUpdate(); break;
            default: break;
        }
    }

    void finishUpdate() {
        std::lock_guard<std::mutex> g(mutex_);
        updateOver_ = true;
        done_.notify_all();
    }

    DeviceModel& model_;
    const std::vector<uint8_t>& image_;
    Sink mainSink_, pageSink_;
    std::mutex mutex_;
    std::condition_variable ready_, done_;
    std::deque<Event> queue_;
    bool quit_ = false;
    bool pauseStored_ = false;
    bool updateOver_ = false;
    bool failed_ = false;
    uint32_t blocks_ = 0;
    uint64_t mainPosts_ = 0;
    std::thread thread_;
};

void WaitUntil(const std::function<bool()>& done) {
    while (!done()) std::this_thread::sleep_for(1ms);
}

// A complete update of the STM32F407 image (4096 blocks). Arguments: the
// module's delay per answered report in microseconds, and who delays: 0 the
// emulator (a timed wait of its own), 1 a punctual stand-in in front of it.
void BM_FirmwareUpdate(benchmark::State& state) {
    const auto delay = std::chrono::microseconds(state.range(0));
    const bool punctual = state.range(1) != 0;
    std::vector<uint8_t> image(0x80000);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 131 + (i >> 11));

    for (auto _ : state) {
        DeviceModel model;
        ApplyDefaults(model);
        ModuleEmulator emulator;
        emulator.setLogging(false);
        if (!punctual) emulator.setDelayPerReport(delay);
        TimedTransport transport(emulator, punctual ? delay : 0us);
        QuietPrompts prompts;
        UsbWorker worker(model, transport, prompts);
        UiThread ui(model, image);
        worker.start();
        WaitUntil([&] { return model.AppointmentsValid.load() && model.SntpValid.load(); });

        const size_t reportsBefore = emulator.receivedCount();
        transport.resetWaited();
        const auto start = Clock::now();
        ui.runUpdate();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const auto reports = static_cast<double>(emulator.receivedCount() - reportsBefore);
        worker.stop();
        const double waited = std::chrono::duration<double>(transport.waited()).count();

        state.SetIterationTime(seconds);
        if (ui.failed() || ui.blocks() != image.size() / 128 || emulator.flash() != image) {
            state.SkipWithError("the update did not land whole");
            break;
        }
        const double floor = reports * static_cast<double>(delay.count()) * 1e-6;
        state.counters["blocks"] = ui.blocks();
        state.counters["blocks_per_s"] = ui.blocks() / seconds;
        state.counters["ms_per_block"] = seconds * 1e3 / ui.blocks();
        state.counters["host_us_per_block"] = (seconds - waited) * 1e6 / ui.blocks();
        state.counters["reports_sent"] = reports;
        state.counters["floor_s"] = floor;
        if (floor > 0) state.counters["time_over_floor"] = seconds / floor;
    }
}
BENCHMARK(BM_FirmwareUpdate)
    ->Args({0, 0})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// CPU use over 10 s of polling in simulation mode (worker and timer thread
// together: the process's CPU time, so an upper bound for the worker).
void BM_IdleSimulationCpu(benchmark::State& state) {
    const std::vector<uint8_t> noImage;
    for (auto _ : state) {
        DeviceModel model;
        ApplyDefaults(model);
        ModuleEmulator emulator;
        emulator.setPresent(false);  // no module: the offer is accepted
        QuietPrompts prompts;
        UsbWorker worker(model, emulator, prompts);
        UiThread ui(model, noImage);
        worker.start();
        WaitUntil([&] { return model.SimulationMode.load() != 0 && model.AppointmentsValid.load(); });
        const double cpuBefore = ProcessCpuSeconds();
        const auto start = Clock::now();
        std::this_thread::sleep_for(10s);
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = ProcessCpuSeconds() - cpuBefore;
        const uint64_t posts = ui.mainPosts();
        worker.stop();
        state.SetIterationTime(wall);
        state.counters["cpu_percent_of_core"] = 100.0 * cpu / wall;
        state.counters["main_posts"] = static_cast<double>(posts);
    }
}
BENCHMARK(BM_IdleSimulationCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace rkv

// --timer-slack-ns=N: see tools/bench/timer_slack.h.
int main(int argc, char** argv) {
    std::vector<char*> args = rkv::TakeTimerSlackOption(argc, argv);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
