// The worker on its own thread: the stop handshake and a firmware update
// driven from a second thread the way the firmware page will.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <QTemporaryDir>

#include "app/config_file.h"

#include "tests/worker/worker_fixture.h"
#include "usb/firmware_transfer.h"

namespace rkv::test {
namespace {

using namespace std::chrono_literals;

// Timer 1: ticks on its own thread until destroyed.
class Ticker {
public:
    explicit Ticker(DeviceModel& model)
        : thread_([this, &model] {
              while (!done_.load()) {
                  Tick(model);
                  std::this_thread::sleep_for(1ms);
              }
          }) {}
    ~Ticker() {
        done_.store(true);
        thread_.join();
    }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

class ThreadTest : public WorkerFixture {
protected:
    ThreadTest() { worker.setSpinHook(nullptr); }
    // Waits (without a time limit of its own; ctest bounds the test) until `done` holds.
    template <typename Done>
    void waitFor(Done done) {
        while (!done()) std::this_thread::sleep_for(1ms);
    }
};

TEST_F(ThreadTest, StopEndsOrderlyAndClearsFlags) {
    Ticker ticker(model);
    ASSERT_TRUE(worker.start());
    EXPECT_FALSE(worker.start()) << "one thread at a time";
    waitFor([&] { return model.AppointmentsValid.load(); });
    EXPECT_TRUE(model.UsbWorkerRunning.load());
    EXPECT_TRUE(worker.stop());
    EXPECT_EQ(worker.threadResult(), 1);
    EXPECT_FALSE(model.UsbWorkerRunning.load());
    EXPECT_FALSE(model.UsbStopRequest.load());
    EXPECT_FALSE(emulator.isOpen());
    EXPECT_FALSE(worker.stop()) << "nothing left to stop";
}

TEST_F(ThreadTest, StopWithSilentModuleEndsAfterTheAnswerBound) {
    Ticker ticker(model);
    emulator.setSilent(true);
    emulator.setRealTimeWaits(true);  // every slice lasts its 100 ms
    worker.protocol().setAnswerWaitSlices(3);
    ASSERT_TRUE(worker.start());
    waitFor([&] { return emulator.receivedCount() > 0; });  // the identity query is out
    EXPECT_TRUE(worker.stop());
    EXPECT_EQ(worker.threadResult(), 1);
    EXPECT_FALSE(model.UsbStopRequest.load());
}

TEST_F(ThreadTest, StopEndsOpenMessageBoxOfWorker) {
    Ticker ticker(model);
    emulator.setIdentity(1, 0x55, 0x0100);  // the wrong-device message
    prompts.setBlocking(true);
    ASSERT_TRUE(worker.start());
    prompts.waitUntilOpen();
    EXPECT_TRUE(worker.stop());
    EXPECT_EQ(prompts.cancelledCount(), 1);
    EXPECT_EQ(worker.threadResult(), 1);
}

TEST_F(ThreadTest, StopDuringStartupOfferNeitherWaitsNorSwitchesToSimulation) {
    // No ticker: the start-up wait could only end by the stop.
    emulator.setPresent(false);
    prompts.setBlocking(true);
    ASSERT_TRUE(worker.start());
    prompts.waitUntilOpen();
    EXPECT_TRUE(worker.stop());
    EXPECT_TRUE(main.commands().empty());
    EXPECT_TRUE(main.notifies().empty()) << "no turn ran";
    EXPECT_FALSE(model.UsbWorkerRunning.load());
}

// A configuration load in simulation mode writes the simulated module while
// the worker reads it on its own thread (the ThreadSanitizer build checks
// that the two never touch a record at once); the worker answers what was loaded.
TEST_F(ThreadTest, ConfigurationLoadWhileSimulatedWorkerReads) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("sim.cfg"));
    for (int i = 0; i < 4; ++i) model.wdr.aoStart[i] = 2.5f + static_cast<float>(i);
    model.wdr.linkLossTime = 77;
    ASSERT_TRUE(SaveConfiguration(model, prompts, path));

    model.SimulationMode = 1;
    Ticker ticker(model);
    ASSERT_TRUE(worker.start());
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(LoadConfiguration(model, prompts, path));
        model.requestCommand(i % 2 ? USB_ReadWDR : USB_ReadCalibrate);
    }
    model.WdrValid = false;
    waitFor([&] { return model.WdrValid.load(); });
    EXPECT_TRUE(worker.stop());
    std::lock_guard<std::mutex> lock(model.ExchangeLock);
    EXPECT_TRUE(SameBytes(model.exchange.wdr, model.wdr));
    EXPECT_EQ(model.exchange.wdr.linkLossTime, 77);
}

// The main window copies read answers over the current records while the
// worker may be sending one of them; the worker sends its own copy (the
// ThreadSanitizer build checks that the two never touch a record at once).
TEST_F(ThreadTest, WriteWhileAnswersAreCopiedOverTheCurrentRecord) {
    Ticker ticker(model);
    ASSERT_TRUE(worker.start());
    waitFor([&] { return model.AppointmentsValid.load(); });
    // Every store into the current record is made under the lock, as the
    // main window's copies are.
    auto setAddress = [&](uint8_t address) {
        std::lock_guard<std::mutex> lock(model.ExchangeLock);
        model.ethernet = model.exchange.ethernet;
        model.ethernet.rtuAddress = address;
    };
    for (int i = 0; i < 100; ++i) {
        setAddress(static_cast<uint8_t>(1 + i % 200));
        model.requestCommand(USB_WriteEthernet);
        {
            std::lock_guard<std::mutex> lock(model.ExchangeLock);
            model.ethernet = model.exchange.ethernet;
        }
        std::this_thread::sleep_for(1ms);
    }
    setAddress(201);
    model.requestCommand(USB_WriteEthernet);
    waitFor([&] { return moduleRecords().ethernet.rtuAddress == 201; });
    EXPECT_TRUE(worker.stop());
}

// A configuration load while the write-all sequence is going out: the worker
// sends its own copy of each record (the ThreadSanitizer build checks that the
// load and the worker never touch a record at once).
TEST_F(ThreadTest, ConfigurationLoadWhileWriteAllSends) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("load.cfg"));
    model.sntp.tzOffset = -12600;
    ASSERT_TRUE(SaveConfiguration(model, prompts, path));

    Ticker ticker(model);
    emulator.setDelayPerReport(std::chrono::microseconds(200));
    ASSERT_TRUE(worker.start());
    waitFor([&] { return model.AppointmentsValid.load(); });
    prompts.expect(kMsgWriteAllDone, PromptAnswer::Ok);
    model.requestCommand(USB_WriteAll);
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(LoadConfiguration(model, prompts, path));
    waitFor([&] { return main.count({USB_WriteAll, 1}) == 1; });
    EXPECT_TRUE(worker.stop());
    EXPECT_EQ(moduleRecords().sntp.tzOffset, -12600);
}

TEST_F(ThreadTest, MissingHidServicesEndThreadWithResultZero) {
    emulator.setInitFails(true);
    prompts.expect(kMsgHidMissing, PromptAnswer::Ok);
    prompts.expect(kMsgOfferSimulation, PromptAnswer::Cancel);
    ASSERT_TRUE(worker.start());
    waitFor([&] { return worker.threadResult() != -1; });
    EXPECT_EQ(worker.threadResult(), 0);
    EXPECT_FALSE(model.UsbWorkerRunning.load());
    EXPECT_TRUE(worker.stop());
    EXPECT_FALSE(model.UsbStopRequest.load());
}

// The firmware page on its own thread: notifications arrive in a queue, as
// posted events do, and each is answered with the next request.
class PageThread final : public NotificationSink {
public:
    PageThread(DeviceModel& model, const std::vector<uint8_t>& image) : model_(model), image_(image) {}
    void postUsbNotify(int code, int lParam) override {
        std::lock_guard<std::mutex> g(mutex_);
        queue_.push_back({code, lParam});
        ready_.notify_all();
    }
    void postCommand(int) override {}

    // Runs the update; returns the number of blocks acknowledged.
    uint32_t run() {
        model_.requestCommand(USB_EraseFlash);
        for (;;) {
            Notify n;
            {
                std::unique_lock<std::mutex> lk(mutex_);
                ready_.wait(lk, [&] { return !queue_.empty(); });
                n = queue_.front();
                queue_.pop_front();
            }
            if (n.lParam == 0 && (n.code == USB_EraseFlash || n.code == USB_WriteBlock)) return blocks_;
            if (n.code == USB_EraseFlash || n.code == USB_WriteBlock) {
                if (n.code == USB_WriteBlock) ++blocks_;
                if (PrepareFirmwareBlock(model_.FirmwareBlock, image_.data(), image_.size(),
                                         n.code == USB_EraseFlash ? 0 : blocks_, model_.SoftwareCode))
                    model_.requestCommand(USB_WriteBlock);
                else
                    model_.requestCommand(USB_FinishUpdate);
            } else if (n.code == USB_FinishUpdate) {
                return blocks_;
            }
        }
    }

private:
    DeviceModel& model_;
    const std::vector<uint8_t>& image_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Notify> queue_;
    uint32_t blocks_ = 0;
};

TEST_F(ThreadTest, FirmwareUpdateThroughWorkerThread) {
    emulator.setLogging(false);
    std::vector<uint8_t> image(0x80000);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
    PageThread pageThread(model, image);
    Ticker ticker(model);
    ASSERT_TRUE(worker.start());
    waitFor([&] { return model.AppointmentsValid.load(); });  // identified and polled
    model.FirmwarePageWindow = &pageThread;
    uint32_t blocks = 0;
    std::thread pageRunner([&] { blocks = pageThread.run(); });
    pageRunner.join();
    EXPECT_EQ(blocks, 4096u);
    EXPECT_TRUE(worker.stop());
    model.FirmwarePageWindow = nullptr;
    EXPECT_EQ(emulator.finishCount(), 1);
    EXPECT_EQ(emulator.strayBlocks(), 0);
    EXPECT_TRUE(emulator.flash() == image);
}

}  // namespace
}  // namespace rkv::test
