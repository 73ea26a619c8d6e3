// The window's own ways to end, with the real exchange worker running: the
// close event, destruction, and a whole run through exec().
#include <QCloseEvent>
#include <QTimer>
#include <atomic>

#include "tests/ui/window_run.h"

namespace rkv::test {
namespace {

using namespace rkv::ui;

class WindowCloseTest : public DialogFixture {
protected:
    ~WindowCloseTest() override { dialog.reset(); }

    // The window with its worker polling the emulated module.
    void startPolling() {
        makeDialog();
        dialog->installEventFilter(&recorder);
        ASSERT_TRUE(dialog->OnInitDialog());
        ASSERT_TRUE(PumpUntil([&] { return model.UsbWorkerRunning.load() && recorder.finished(USB_ReadStatus) > 0; }));
    }

    NotifyRecorder recorder;
};

struct CloseCase {
    const char* how;
    void (*close)(std::unique_ptr<CRKV210Dlg>& dialog);
    bool destroys;
};

const CloseCase kCloseCases[] = {
    {"close()",
     [](std::unique_ptr<CRKV210Dlg>& dialog) {
         dialog->show();
         EXPECT_TRUE(dialog->close());
     },
     false},
    {"close event",
     [](std::unique_ptr<CRKV210Dlg>& dialog) {
         dialog->show();
         QCloseEvent event;
         QCoreApplication::sendEvent(dialog.get(), &event);
         EXPECT_TRUE(event.isAccepted());
     },
     false},
    {"destroyed while the worker runs", [](std::unique_ptr<CRKV210Dlg>& dialog) { dialog.reset(); }, true},
};

TEST_F(WindowCloseTest, EveryWayOfClosingStopsTheWorkerAndTimerOne) {
    for (const CloseCase& c : kCloseCases) {
        SCOPED_TRACE(c.how);
        recorder.seen.clear();
        ASSERT_NO_FATAL_FAILURE(startPolling());
        ASSERT_NE(model.MainWindow.load(), nullptr);
        ASSERT_TRUE(emulator.isOpen());

        c.close(dialog);

        EXPECT_FALSE(model.UsbWorkerRunning.load());
        EXPECT_FALSE(model.UsbStopRequest.load()) << "the worker acknowledged the stop";
        EXPECT_FALSE(emulator.isOpen()) << "the worker closed the device on its way out";
        if (!c.destroys) {
            EXPECT_FALSE(dialog->isVisible());
            EXPECT_EQ(dialog->result(), QDialog::Rejected);
            EXPECT_EQ(dialog->worker().threadResult(), 1) << "an orderly stop";
            EXPECT_TRUE(PauseHeldFor(model)) << "timer 1 still lowers the pause";
            // Notifications the worker posted before it stopped reach a live window.
            QCoreApplication::processEvents();
            dialog.reset();
        } else {
            // Notifications still queued for the destroyed window go with it.
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(model.MainWindow.load(), nullptr) << "no notification is addressed to a destroyed window";
    }
}

// A whole run as the application does it: exec() shows the window and runs
// until it is closed, here from a queued call once the window is shown.
TEST_F(WindowCloseTest, ExecRunsTheWorkerWithTimerOneUntilTheWindowCloses) {
    makeDialog();
    dialog->installEventFilter(&recorder);

    // The worker's start-up waits until timer 1 has counted its pause down;
    // it tells from its first spin whether the window was registered yet,
    // and keeps the lowest pause it saw.
    // Timer 1 ends the start-up pause when its 20 ticks have run out, not
    // before, and long before the worker would give up waiting for it.
    std::atomic<int> registeredAtStart{-1};
    using SpinClock = std::chrono::steady_clock;
    std::atomic<SpinClock::rep> firstSpin{0};
    std::atomic<SpinClock::rep> lastSpin{0};
    dialog->worker().setSpinHook([&] {
        int unknown = -1;
        registeredAtStart.compare_exchange_strong(unknown, model.MainWindow.load() != nullptr ? 1 : 0);
        const SpinClock::rep now = SpinClock::now().time_since_epoch().count();
        SpinClock::rep none = 0;
        firstSpin.compare_exchange_strong(none, now);
        lastSpin.store(now);
        std::this_thread::yield();
    });

    // Closes once the first complete poll is followed by two more status
    // reads, each after a pause that only timer 1 brings to zero.
    int statusAtCompletePoll = -1;
    bool closedByTest = false;
    bool sawRunning = false;
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (closedByTest || !dialog->isVisible()) return;
        sawRunning = sawRunning || model.UsbWorkerRunning.load();
        if (statusAtCompletePoll < 0 && PollComplete(model, *dialog))
            statusAtCompletePoll = recorder.finished(USB_ReadStatus);
        if (statusAtCompletePoll >= 0 && recorder.finished(USB_ReadStatus) >= statusAtCompletePoll + 2) {
            closedByTest = true;
            dialog->close();
        }
    });
    QTimer guard;
    guard.setSingleShot(true);
    guard.setInterval(60000);
    QObject::connect(&guard, &QTimer::timeout, [&] { dialog->done(QDialog::Accepted); });
    closer.start();
    guard.start();

    const int result = dialog->exec();
    closer.stop();
    guard.stop();

    ASSERT_TRUE(closedByTest) << "the guard ended the run";
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_TRUE(sawRunning);
    EXPECT_EQ(registeredAtStart.load(), 1) << "the window is registered before the worker starts";
    // The start-up pause, measured on the clock timer 1 counts with: it ended
    // when its 20 ticks had run out, not before (however late the worker
    // started or the test looked).
    const std::vector<DeviceModel::PauseRecord>& ended = dialog->timer1().endedPauses();
    ASSERT_FALSE(ended.empty()) << "timer 1 never ended the start-up pause";
    EXPECT_EQ(ended.front().ticks, kStartupPauseTicks);
    ASSERT_TRUE(ended.front().ended.has_value());
    EXPECT_GE(*ended.front().ended - ended.front().stored, kStartupPauseTicks * model.pauseTick())
        << "the start-up pause ended before its 20 ticks";
    EXPECT_GT(lastSpin.load(), firstSpin.load()) << "the worker waited for the pause";
    // The worker's very first notification reached the window.
    const std::vector<SeenNotify> first = {
        {USB_ReadSoftwareCode, 0}, {USB_ReadSoftwareCode, 1}, {USB_ReadStatus, 0}, {USB_ReadStatus, 1}};
    ASSERT_GE(recorder.seen.size(), first.size());
    EXPECT_EQ(std::vector<SeenNotify>(recorder.seen.begin(), recorder.seen.begin() + 4), first);
    EXPECT_EQ(dialog->ErrorCount(), 0);

    EXPECT_FALSE(model.UsbWorkerRunning.load());
    EXPECT_FALSE(model.UsbStopRequest.load());
    EXPECT_EQ(dialog->worker().threadResult(), 1);
    EXPECT_TRUE(PauseHeldFor(model)) << "timer 1 stopped with the window";
    dialog.reset();
    EXPECT_EQ(model.MainWindow.load(), nullptr);
}

}  // namespace
}  // namespace rkv::test
