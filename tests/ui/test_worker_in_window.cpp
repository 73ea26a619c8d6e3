// The window with the real exchange worker on its own thread: the emulated
// module's data on screen, simulation mode after the offer, and the stop.
#include <QTimer>
#include <cstring>
#include <iostream>

#include "model/text.h"
#include "tests/ui/ui_fixture.h"
#include "ui/main/qt_prompts.h"
#include "usb/usb_worker.h"

namespace rkv::test {
namespace {

using namespace rkv::ui;

class WorkerWindowTest : public DialogFixture {
protected:
    // Identity, then status and one record at a time: 14 good answers make
    // the first complete poll.
    static constexpr int kFirstCompletePoll = 14;

    bool pollComplete() const {
        return model.SntpValid.load() && model.AppointmentsValid.load() &&
               dialog->GoodAnswerCount() >= kFirstCompletePoll;
    }
};

TEST_F(WorkerWindowTest, WindowShowsTheModuleAfterTheFirstCompletePoll) {
    {
        auto lock = emulator.lock();
        ModuleEmulator::Records& r = emulator.records();
        SetKnownIdentity(r);
        ToDeviceText(QStringLiteral("Давление"), r.appointments.text[4], 19);
        ToDeviceText(QStringLiteral("Клапан"), r.appointments.text[10], 19);
        r.status.diStates = 0b010101;
        r.status.faultBits = 0b10;
        r.status.values[0] = 21.5f;
        r.status.adcCodes[0] = 1234;
        r.status.batteryVolts = 2.5f;
        r.status.date = 4u | (3u << 8) | (2021u << 16);
        r.status.time = 9u | (7u << 8) | (5u << 16);
        const uint8_t ip[4] = {10, 0, 0, 7};
        std::memcpy(r.status.ip, ip, 4);
        const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
        std::memcpy(r.status.mac, mac, 6);
    }
    emulator.setIdentity(1, 0x8A, 0x0201);
    makeDialog();
    ASSERT_TRUE(dialog->OnInitDialog());
    ASSERT_TRUE(PumpUntil([&] { return pollComplete(); }));

    EXPECT_EQ(text(IDC_MODEL), QStringLiteral("Модель: VELTRO-208 (GD32F450)"));
    EXPECT_EQ(text(IDC_FW_VERSION), QStringLiteral("Версия ПО: 2.7"));
    EXPECT_EQ(text(IDC_SERIAL), QStringLiteral("Серийный №: 2211123"));
    EXPECT_EQ(text(IDC_MODULE_TIME), QStringLiteral("2021.03.04 05:07:09"));
    EXPECT_EQ(text(IDC_IP), QStringLiteral("10.0.0.7"));
    EXPECT_EQ(text(IDC_MAC), QStringLiteral("00:1A:2B:3C:4D:5E"));
    for (int n = 0; n < 6; ++n) EXPECT_EQ(picture(list(IDC_LIST_DI), n), n % 2 == 0 ? 1 : 0) << n;
    EXPECT_EQ(picture(list(IDC_LIST_AIN), 0), 0);
    EXPECT_EQ(picture(list(IDC_LIST_AIN), 1), 3);
    EXPECT_EQ(cell(list(IDC_LIST_AIN), 0, 1), QStringLiteral("21.50"));
    EXPECT_EQ(cell(list(IDC_LIST_AIN), 0, 2), QStringLiteral("1234"));
    EXPECT_EQ(picture(list(IDC_LIST_AIN), 10), 3);
    EXPECT_EQ(cell(list(IDC_LIST_AIN), 10, 1), QStringLiteral("2.50 V"));
    EXPECT_EQ(cell(list(IDC_LIST_AIN), 0, 3), QStringLiteral("Наружная"));
    EXPECT_EQ(cell(list(IDC_LIST_AIN), 4, 3), QStringLiteral("Давление"));
    EXPECT_EQ(cell(list(IDC_LIST_AOUT), 0, 3), QStringLiteral("Клапан"));
    EXPECT_EQ(cell(list(IDC_LIST_DI), 0, 1), QStringLiteral("Авария"));
    EXPECT_EQ(dialog->ErrorCount(), 0);
    EXPECT_EQ(dialog->OnCtlColor(IDC_USB_COMMAND)->background, kGreen);

    dialog->done(QDialog::Accepted);
    EXPECT_EQ(dialog->worker().threadResult(), 1);
    EXPECT_FALSE(model.UsbWorkerRunning.load());
    EXPECT_FALSE(emulator.isOpen());
}

TEST_F(WorkerWindowTest, NoModuleOfferAcceptedBringsTheSimulatedModule) {
    emulator.setPresent(false);
    prompts.expectMessage(QString::fromUtf8(kMsgOfferSimulation), PromptAnswer::Ok);
    makeDialog();
    ASSERT_TRUE(dialog->OnInitDialog());
    ASSERT_TRUE(PumpUntil([&] { return model.SimulationMode.load() == 1 && pollComplete(); }));

    EXPECT_EQ(dialog->windowTitle(),
              QStringLiteral("Конфигуратор модуля расширения VELTRO-208. (РЕЖИМ ИМИТАЦИИ ОПРОСА КОНТРОЛЛЕРА!)"));
    EXPECT_FALSE(dialog->menuAction(ID_SIMULATION_ON)->isEnabled());
    EXPECT_TRUE(dialog->menuAction(ID_SIMULATION_OFF)->isEnabled());
    // The simulated module's identity from the start-up defaults.
    EXPECT_EQ(text(IDC_FW_VERSION), QStringLiteral("Версия ПО: 3.0"));
    EXPECT_EQ(text(IDC_SERIAL), QStringLiteral("Серийный №: 2101001"));
    EXPECT_EQ(dialog->OnCtlColor(IDC_USB_COMMAND)->background, kPaleYellow);
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_EQ(emulator.receivedCount(), 0u) << "nothing goes to a device in simulation mode";

    dialog->done(QDialog::Accepted);
    EXPECT_EQ(dialog->worker().threadResult(), 1);
}

// Once every record is read, the window polls the module's status twice a
// second: six status reads in a row take at least five of the 500 ms pauses
// between them (a busy machine can only make them slower, never faster), and
// timer 1 woke about twice per read, not every 10 ms.
TEST_F(WorkerWindowTest, IdleWindowReadsTheStatusTwiceASecond) {
    using namespace std::chrono_literals;
    makeDialog();
    ASSERT_TRUE(dialog->OnInitDialog());
    ASSERT_TRUE(PumpUntil([&] { return pollComplete(); }));
    // From the end of one status read on.
    const int finished = dialog->GoodAnswerCount();
    ASSERT_TRUE(PumpUntil([&] { return dialog->GoodAnswerCount() > finished; }));
    emulator.clearWireLog();
    const int wakeUpsBefore = dialog->timer1().wakeUps();
    // The requests that start a status read (the chunks of its answer are
    // asked for with reports of their own).
    const auto statusReads = [&] {
        int reads = 0;
        for (const ModuleEmulator::WireReport& r : emulator.received())
            if (r.bytes.size() >= 2 && r.bytes[0] == kReportPlain && r.bytes[1] == USB_ReadStatus) ++reads;
        return reads;
    };
    constexpr int kReads = 6;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(PumpUntil([&] { return statusReads() >= kReads; }, 60s)) << "the status poll stopped";
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int reads = statusReads();
    const int wakeUps = dialog->timer1().wakeUps() - wakeUpsBefore;
    // The first read began at most one pause after the start; each further
    // one a whole pause after the one before.
    EXPECT_GE(seconds, 0.5 * (reads - 1)) << reads << " status reads";
    EXPECT_LE(wakeUps, 3 * reads + 2) << "timer 1 ticks while a pause runs";
    std::cout << "[ rhythm   ] " << reads << " status reads and " << wakeUps << " wake-ups of timer 1 in " << seconds
              << " s\n";
    dialog->done(QDialog::Accepted);
}

TEST_F(WorkerWindowTest, ClosingWhileTheWorkerWaitsForAnAnswerReturnsAfterItsAcknowledgement) {
    emulator.setSilent(true);
    emulator.setRealTimeWaits(true);
    makeDialog();
    dialog->worker().protocol().setAnswerWaitSlices(3);
    ASSERT_TRUE(dialog->OnInitDialog());
    // The identity query is out and unanswered: the worker is inside its exchange.
    ASSERT_TRUE(PumpUntil([&] { return emulator.receivedCount() > 0; }));
    dialog->done(QDialog::Rejected);
    EXPECT_EQ(dialog->worker().threadResult(), 1) << "the worker ended its turn and acknowledged";
    EXPECT_FALSE(model.UsbStopRequest.load());
    EXPECT_FALSE(model.UsbWorkerRunning.load());
    EXPECT_EQ(dialog->GoodAnswerCount(), 0);
}

TEST_F(WorkerWindowTest, ClosingWhenTheWorkerNeverStartedItsLoopDoesNotWait) {
    emulator.setInitFails(true);
    prompts.expectMessage(QString::fromUtf8(kMsgHidMissing), PromptAnswer::Ok);
    // Without a HID layer the worker offers simulation; declined, it ends.
    prompts.expectMessage(QString::fromUtf8(kMsgOfferSimulation), PromptAnswer::Cancel);
    makeDialog();
    ASSERT_TRUE(dialog->OnInitDialog());
    ASSERT_TRUE(PumpUntil([&] { return dialog->worker().threadResult() == 0; }));
    EXPECT_FALSE(model.UsbWorkerRunning.load());
    dialog->done(QDialog::Rejected);
    EXPECT_EQ(dialog->worker().threadResult(), 0);
    EXPECT_TRUE(prompts.scriptDone());
}

// The worker waits on its offer box, shown by the Qt prompts on the
// user-interface thread; the window closes from inside that box's loop.
TEST(WorkerBoxStopTest, ClosingWhileTheWorkerWaitsOnItsBoxEndsTheBoxAndTheWorker) {
    TestApplication();
    DeviceModel model;
    ApplyDefaults(model);
    ModuleEmulator emulator;
    emulator.setPresent(false);
    QtPrompts prompts;
    CRKV210Dlg dialog(model, emulator, prompts);
    prompts.setParentWindow(&dialog);

    bool closed = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!closed && box && box->isVisible() && box->text() == QString::fromUtf8(kMsgOfferSimulation)) {
                closed = true;
                dialog.done(QDialog::Rejected);
            }
        }
    });
    closer.start(5);
    ASSERT_TRUE(dialog.OnInitDialog());
    ASSERT_TRUE(PumpUntil([&] {
        if (!closed) return false;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w) && w->isVisible()) return false;
        return true;
    }));
    EXPECT_EQ(dialog.worker().threadResult(), 1);
    EXPECT_EQ(model.SimulationMode.load(), 0) << "the closed box is no acceptance";
    EXPECT_FALSE(model.UsbWorkerRunning.load());
}

}  // namespace
}  // namespace rkv::test
