// Menu commands as they play out on the running window: leaving simulation
// mode, and reading every parameter from the module again.
#include <QAction>
#include <QImage>
#include <cstring>

#include "model/text.h"
#include "tests/ui/window_run.h"

namespace rkv::test {
namespace {

using namespace rkv::ui;

// --- simulation mode off -----------------------------------------------------

class SimulationOffTest : public DialogFixture {
protected:
    // Runs before the base fixture's destructor, so the window is destroyed while everything the
    // fixture owns still exists.
    ~SimulationOffTest() override { dialog.reset(); }

    // Checks the colours twice: as OnCtlColor reports them and as actually painted, by grabbing
    // the widget and reading the pixel two in from its bottom-right corner.
    void expectLabel(const QColor& textColour, const QColor& background) const {
        const std::optional<CtlColours> colours = dialog->OnCtlColor(IDC_USB_COMMAND);
        // Without colours the helper returns at once; the calling test carries on with the failure
        // recorded.
        ASSERT_TRUE(colours);
        EXPECT_EQ(colours->text, textColour);
        EXPECT_EQ(colours->background, background);
        const QImage drawn = ControlById(dialog.get(), IDC_USB_COMMAND)->grab().toImage();
        EXPECT_EQ(drawn.pixelColor(drawn.width() - 2, drawn.height() - 2), background);
    }
    // With simulation off the title ends in a plain dot and only the menu item that turns
    // simulation on is enabled.
    void expectOff() const {
        EXPECT_EQ(model.SimulationMode.load(), 0);
        EXPECT_TRUE(dialog->menuAction(ID_SIMULATION_ON)->isEnabled());
        EXPECT_FALSE(dialog->menuAction(ID_SIMULATION_OFF)->isEnabled());
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Конфигуратор модуля расширения VELTRO-208."));
    }
    // The two menu items always mirror each other, and the title gains the simulation suffix.
    void expectOn() const {
        EXPECT_EQ(model.SimulationMode.load(), 1);
        EXPECT_FALSE(dialog->menuAction(ID_SIMULATION_ON)->isEnabled());
        EXPECT_TRUE(dialog->menuAction(ID_SIMULATION_OFF)->isEnabled());
        EXPECT_EQ(dialog->windowTitle(),
                  QStringLiteral("Конфигуратор модуля расширения VELTRO-208. (РЕЖИМ ИМИТАЦИИ ОПРОСА КОНТРОЛЛЕРА!)"));
    }
};

// What a step does: trigger the menu item that turns simulation on, the one that turns it off, or
// deliver a worker notification straight to the dialog.
enum class Step { MenuOn, MenuOff, Notify };

struct LabelStep {
    Step step;
    int code;  // of a notification
    // For USB_Error, the command that failed; other notifications pass 0.
    int lParam;
    QColor text;
    QColor background;
};

TEST_F(SimulationOffTest, StatusLabelLeavesPaleYellowForGreenOrRedAndTheMenuFlipsBack) {
    makeDialog();
    // While simulating the label stays pale yellow whatever arrives; off, a good answer makes it
    // green and an error makes it red with white text.
    const LabelStep steps[] = {
        {Step::Notify, USB_ReadStatus, 0, Qt::black, kGreen},
        {Step::MenuOn, 0, 0, Qt::black, kPaleYellow},
        {Step::Notify, USB_ReadStatus, 0, Qt::black, kPaleYellow},
        {Step::MenuOff, 0, 0, Qt::black, kGreen},
        {Step::Notify, USB_Error, USB_ReadStatus, Qt::white, kRed},
        {Step::Notify, USB_ReadEthernet, 0, Qt::black, kGreen},
        {Step::MenuOn, 0, 0, Qt::black, kPaleYellow},
        {Step::Notify, USB_Error, 1, Qt::black, kPaleYellow},
        // The error shown while simulating turns red once simulation is off.
        {Step::MenuOff, 0, 0, Qt::white, kRed},
        {Step::Notify, USB_ReadStatus, 0, Qt::black, kGreen},
    };
    // Step number for the trace, so a failure names the step in the table.
    int index = 0;
    for (const LabelStep& s : steps) {
        SCOPED_TRACE(testing::Message() << "step " << index++);
        switch (s.step) {
        case Step::MenuOn:
            dialog->menuAction(ID_SIMULATION_ON)->trigger();
            expectOn();
            break;
        case Step::MenuOff:
            dialog->menuAction(ID_SIMULATION_OFF)->trigger();
            expectOff();
            break;
        case Step::Notify:
            // OnInitDialog is never called in this test, so every notification comes only from the
            // table.
            dialog->OnUsbNotify(s.code, s.lParam);
            break;
        }
        // The label is checked after every step, the menu steps included.
        expectLabel(s.text, s.background);
    }
    // Two errors are notified, one with simulation off and one while simulating, and both are
    // counted.
    EXPECT_EQ(dialog->ErrorCount(), 2);
}

// The worker polls the simulated module, simulation is switched off from the
// menu: the emulated module answers and the label is green, until the module
// is pulled out and the worker's error turns it red.
TEST_F(SimulationOffTest, WithTheWorkerTheModuleComesBackGreenAndItsLossShowsRed) {
    {
        // The emulator's lock is held only inside this block, so its records are set before the
        // dialog exists; major 2 and minor 7 later show as "2.7".
        auto lock = emulator.lock();
        emulator.records().avsnc.fwMajor = 2;
        emulator.records().avsnc.fwMinor = 7;
    }
    makeDialog();
    NotifyRecorder recorder;
    dialog->installEventFilter(&recorder);
    // Simulation is on before OnInitDialog, so the first poll reads the simulated module and the
    // emulator receives nothing.
    dialog->menuAction(ID_SIMULATION_ON)->trigger();
    ASSERT_TRUE(dialog->OnInitDialog());
    ASSERT_TRUE(PumpUntil([&] { return PollComplete(model, *dialog); }));
    expectLabel(Qt::black, kPaleYellow);
    EXPECT_EQ(text(IDC_FW_VERSION), QStringLiteral("Версия ПО: 3.0")) << "the simulated module";
    EXPECT_EQ(emulator.receivedCount(), 0u);

    // Position in the recorded notifications, so the following queries count only what happens
    // after simulation is switched off.
    const size_t mark = recorder.seen.size();
    dialog->menuAction(ID_SIMULATION_OFF)->trigger();
    expectOff();
    // The link is reset: the identity record comes again, now from the device.
    ASSERT_TRUE(PumpUntil([&] { return recorder.finished(USB_ReadAVSNC, mark) > 0; }));
    EXPECT_GT(emulator.receivedCount(), 0u);
    EXPECT_EQ(text(IDC_FW_VERSION), QStringLiteral("Версия ПО: 2.7"));
    EXPECT_EQ(dialog->ErrorCount(), 0);
    expectLabel(Qt::black, kGreen);

    // The emulator keeps answering for one more report, then acts as pulled out, which the worker
    // reports as an error.
    emulator.unplugAfterReports(1);
    ASSERT_TRUE(PumpUntil([&] { return dialog->ErrorCount() > 0; }));
    expectLabel(Qt::white, kRed);
    expectOff();
}

// --- read all parameters -------------------------------------------------------

enum class Module { Emulated, Simulated };

// Runs the same test once against the emulated device and once against the simulated module inside
// the model.
class ReadAllTest : public DialogFixture, public ::testing::WithParamInterface<Module> {
protected:
    ~ReadAllTest() override { dialog.reset(); }

    // Changes the records of the module the worker talks to, as that module would.
    template <typename Edit>
    void editModule(Edit edit) {
        // Each module is edited under its own lock: the emulator's, or model.ExchangeLock around
        // the simulated records.
        if (GetParam() == Module::Emulated) {
            auto lock = emulator.lock();
            edit(emulator.records());
        } else {
            std::lock_guard<std::mutex> lock(model.ExchangeLock);
            edit(model.simulated);
        }
    }

    NotifyRecorder recorder;
};

TEST_P(ReadAllTest, WorkerReadsEveryRecordAgainAndTheWindowShowsTheNewValues) {
    // A known identity plus two values the first poll is expected to read.
    editModule([](auto& r) {
        SetKnownIdentity(r);
        r.wdr.linkLossTime = 30;
        r.sntp.tzOffset = 2;
    });
    makeDialog();
    dialog->installEventFilter(&recorder);
    // Only the simulated case turns simulation on; the emulated case polls the emulator from the
    // start.
    if (GetParam() == Module::Simulated) dialog->menuAction(ID_SIMULATION_ON)->trigger();
    ASSERT_TRUE(dialog->OnInitDialog());
    ASSERT_TRUE(PumpUntil([&] { return PollComplete(model, *dialog); }));
    EXPECT_EQ(text(IDC_FW_VERSION), QStringLiteral("Версия ПО: 2.7"));
    EXPECT_EQ(cell(list(IDC_LIST_AIN), 0, 3), QStringLiteral("Наружная"));
    EXPECT_EQ(cell(list(IDC_LIST_DI), 0, 1), QStringLiteral("Авария"));

    // Changes one or more values in each of the six records a full reread fetches, so each
    // record's reread shows in the window or the model.
    editModule([](auto& r) {
        r.avsnc.fwMinor = 8;
        r.avsnc.serialNumber = 456;
        r.calibrate.tIns.t[0].max = 123.5f;
        r.calibrate.aIns.a[5].highValue = 20.25f;
        const uint8_t ip[4] = {10, 1, 2, 3};
        std::memcpy(r.ethernet.ip, ip, 4);
        r.wdr.linkLossTime = 77;
        // Device text fields have fixed lengths, 19 characters here and 23 for the server name.
        ToDeviceText(QStringLiteral("Уличная"), r.appointments.text[0], 19);
        ToDeviceText(QStringLiteral("Пожар"), r.appointments.text[14], 19);
        r.sntp.tzOffset = -5;
        ToDeviceText(QStringLiteral("ntp.example.org"), r.sntp.ntpServer, 23);
    });

    // The poll alone reads only the status: the changes stay unseen.
    size_t mark = recorder.seen.size();
    const int statusReads = recorder.finished(USB_ReadStatus);
    // Two more status reads prove the poll ran after the edit without reading any record again.
    ASSERT_TRUE(PumpUntil([&] { return recorder.finished(USB_ReadStatus) >= statusReads + 2; }));
    EXPECT_TRUE(recorder.recordReads(mark).empty());
    EXPECT_EQ(cell(list(IDC_LIST_AIN), 0, 3), QStringLiteral("Наружная"));
    EXPECT_EQ(model.wdr.linkLossTime, 30);

    mark = recorder.seen.size();
    dialog->menuAction(ID_READ_ALL)->trigger();
    EXPECT_EQ(model.UsbRequestedCommand.load(), 0) << "no request, only the flags";
    // Waits for six record reads and a completed poll, so the window has taken in every new value
    // before the checks.
    ASSERT_TRUE(PumpUntil([&] { return recorder.recordReads(mark).size() >= 6 && PollComplete(model, *dialog); }));

    // Records are read again in this order, one after another.
    const std::vector<int> reread = {USB_ReadAVSNC, USB_ReadCalibrate, USB_ReadEthernet,
                                     USB_ReadWDR,   USB_ReadAppointments, USB_ReadSNTP};
    EXPECT_EQ(recorder.recordReads(mark), reread);
    EXPECT_GE(recorder.finished(USB_ReadStatus, mark), 5) << "a status read between the records";

    EXPECT_EQ(text(IDC_FW_VERSION), QStringLiteral("Версия ПО: 2.8"));
    EXPECT_EQ(text(IDC_SERIAL), QStringLiteral("Серийный №: 2211456"));
    EXPECT_EQ(cell(list(IDC_LIST_AIN), 0, 3), QStringLiteral("Уличная"));
    EXPECT_EQ(cell(list(IDC_LIST_DI), 0, 1), QStringLiteral("Пожар"));
    EXPECT_EQ(model.calibrate.tIns.t[0].max, 123.5f);
    EXPECT_EQ(model.calibrate.aIns.a[5].highValue, 20.25f);
    const uint8_t ip[4] = {10, 1, 2, 3};
    EXPECT_EQ(std::memcmp(model.ethernet.ip, ip, 4), 0);
    EXPECT_EQ(model.wdr.linkLossTime, 77);
    EXPECT_EQ(model.sntp.tzOffset, -5);
    EXPECT_EQ(FieldText(model.sntp.ntpServer), QStringLiteral("ntp.example.org"));
    EXPECT_EQ(dialog->ErrorCount(), 0);
    if (GetParam() == Module::Simulated) {
        // With the simulated module the emulator receives nothing at all.
        EXPECT_EQ(emulator.receivedCount(), 0u) << "nothing goes to a device";
    }
    // The whole reread runs without showing any prompt.
    EXPECT_TRUE(prompts.recorded().empty());
}

// Names the instances "Emulated" and "Simulated" in test output instead of parameter indexes.
INSTANTIATE_TEST_SUITE_P(Module, ReadAllTest, ::testing::Values(Module::Emulated, Module::Simulated),
                         [](const ::testing::TestParamInfo<Module>& param) {
                             return param.param == Module::Emulated ? std::string("Emulated")
                                                                    : std::string("Simulated");
                         });

}  // namespace
}  // namespace rkv::test
