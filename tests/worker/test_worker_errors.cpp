// Failed exchanges, reconnection, failed opens, the identity checks and the
// start-up messages.
#include <cstring>
#include <string>

#include "tests/worker/worker_fixture.h"
#include "tools/emulator/forwarding_transport.h"

namespace rkv::test {
namespace {

using ErrorTest = WorkerFixture;

// The reads after a reconnection: identity, then every record whose flag the
// error cleared (the appointments stay valid).
const std::vector<int> kReconnectPoll = {USB_ReadSoftwareCode, USB_ReadStatus,   USB_ReadAVSNC,
                                         USB_ReadStatus,       USB_ReadCalibrate, USB_ReadStatus,
                                         USB_ReadEthernet,     USB_ReadStatus,    USB_ReadWDR,
                                         USB_ReadStatus,       USB_ReadSNTP,      USB_ReadStatus};

struct FailureCase {
    int32_t code;
    int reportsBeforeUnplug;  // the module is gone once it has received this many
    int pageOutcome = -1;     // what the firmware page is told (lParam), -1: nothing
    bool phaseOne = false;    // phase 1 goes to the main window even on failure
};

class ExchangeFailureTest : public WorkerFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ExchangeFailureTest, ErrorResetsLinkAndReconnectsWithIdentityFirst) {
    const FailureCase& c = GetParam();
    startAndPoll();
    model.FirmwarePageWindow = &page;
    main.clear();
    emulator.unplugAfterReports(c.reportsBeforeUnplug);
    request(c.code);
    worker.runTurn();

    const auto posts = main.notifies();
    ASSERT_FALSE(posts.empty());
    EXPECT_EQ(posts.back(), (Notify{USB_Error, c.code}));
    EXPECT_EQ(main.count({USB_Error, c.code}), 1u);
    EXPECT_EQ(main.count({c.code, 1}), c.phaseOne ? 1u : 0u);
    if (c.pageOutcome < 0)
        EXPECT_TRUE(page.notifies().empty());
    else
        EXPECT_EQ(page.notifies(), (std::vector<Notify>{{c.code, c.pageOutcome}}));
    EXPECT_FALSE(model.AvsncValid || model.TInsValid || model.AInsValid || model.EthernetValid ||
                 model.SntpValid || model.WdrValid);
    EXPECT_TRUE(model.AppointmentsValid.load());
    EXPECT_EQ(model.FirmwareVersion.load(), kFirmwareVersionFloor);
    EXPECT_FALSE(worker.deviceOpen());
    EXPECT_EQ(worker.currentCommand(), USB_ReadSoftwareCode);
    EXPECT_EQ(model.UsbPauseTicks.load(), kReopenPauseTicks);

    emulator.setPresent(true);
    emulator.clearWireLog();
    main.clear();
    ticks(kReopenPauseTicks - 1);
    worker.runTurn();
    EXPECT_TRUE(main.notifies().empty());
    EXPECT_FALSE(worker.deviceOpen());
    steps(static_cast<int>(kReconnectPoll.size()));
    EXPECT_EQ(main.started(), kReconnectPoll);
    ASSERT_FALSE(wireHeads().empty());
    EXPECT_EQ(wireHeads().front(), (std::pair<int, int>{0x21, USB_ReadSoftwareCode}));
    EXPECT_EQ(worker.currentTimeout(), kPollPauseTicks);
}

INSTANTIATE_TEST_SUITE_P(Commands, ExchangeFailureTest,
                         ::testing::Values(FailureCase{USB_ReadStatus, 1}, FailureCase{USB_ReadAppointments, 3},
                                           FailureCase{USB_WriteEthernet, 1}, FailureCase{USB_WriteAIns, 4},
                                           FailureCase{USB_SetAOut3, 1}, FailureCase{USB_DefaultDAC, 1},
                                           FailureCase{USB_SetClock, 1}, FailureCase{USB_CalibrateChannel, 1},
                                           FailureCase{USB_WriteSerialNumber, 1},
                                           FailureCase{USB_EraseFlash, 1, 0, true},
                                           FailureCase{USB_WriteBlock, 1, 0}));  // gone at the first chunk

TEST_F(ErrorTest, FailedEraseTellsPageThenMainWindow) {
    startAndPoll();
    model.FirmwarePageWindow = &page;
    main.clear();
    emulator.unplugAfterReports(1);
    request(USB_EraseFlash);
    worker.runTurn();
    EXPECT_EQ(page.notifies(), (std::vector<Notify>{{USB_EraseFlash, 0}}));
    EXPECT_EQ(main.notifies(),
              (std::vector<Notify>{{USB_EraseFlash, 0}, {USB_EraseFlash, 1}, {USB_Error, USB_EraseFlash}}));
}

TEST_F(ErrorTest, EachFailedOpenPostsErrorOneAndWaitsHundredTicks) {
    emulator.setPresent(false);
    prompts.expect(kMsgOfferSimulation, PromptAnswer::Cancel);
    startUp();
    EXPECT_FALSE(worker.deviceOpen());
    EXPECT_TRUE(main.commands().empty());

    worker.runTurn();
    EXPECT_EQ(main.notifies(), (std::vector<Notify>{{USB_Error, 1}}));
    EXPECT_EQ(model.UsbPauseTicks.load(), kReopenPauseTicks);
    // A request made meanwhile waits; it is not lost.
    request(USB_SetAOut1);
    ticks(kReopenPauseTicks - 1);
    worker.runTurn();
    EXPECT_EQ(main.count({USB_Error, 1}), 1u);
    ticks(1);
    worker.runTurn();
    EXPECT_EQ(main.count({USB_Error, 1}), 2u);
    EXPECT_EQ(model.UsbRequestedCommand.load(), USB_SetAOut1);

    // Plugged in: the identity comes first, the waiting request right after.
    emulator.setPresent(true);
    main.clear();
    step();
    step();
    EXPECT_EQ(main.started(), (std::vector<int>{USB_ReadSoftwareCode, USB_SetAOut1}));
    EXPECT_EQ(wireHeads().front(), (std::pair<int, int>{0x21, USB_ReadSoftwareCode}));
}

TEST_F(ErrorTest, WriteAllFailingPartWayKeepsWhatWasSent) {
    startAndPoll();
    const auto before = moduleRecords();
    model.avsnc = before.avsnc;
    std::memcpy(model.avsnc.comment, "New comment", 12);
    model.ethernet = before.ethernet;
    model.ethernet.rtuAddress = 99;
    model.appointments = before.appointments;
    std::memcpy(model.appointments.text[0], "Changed", 8);
    model.calibrate = before.calibrate;
    model.calibrate.tIns.t[1].min = -10.0f;
    main.clear();
    // Comment and Ethernet go out whole; the module is gone at the second
    // chunk of the appointments.
    emulator.unplugAfterReports(4);
    request(USB_WriteAll);
    worker.runTurn();  // no message box: the fake fails on any

    EXPECT_EQ(main.notifies(), (std::vector<Notify>{{USB_WriteAll, 0}, {USB_Error, USB_WriteAll}}));
    EXPECT_TRUE(prompts.shown().empty());
    const auto after = moduleRecords();
    EXPECT_EQ(std::memcmp(after.avsnc.comment, "New comment", 12), 0);
    EXPECT_EQ(after.ethernet.rtuAddress, 99);
    EXPECT_TRUE(SameBytes(after.appointments, before.appointments));
    EXPECT_TRUE(SameBytes(after.calibrate, before.calibrate));
    // The appointments were not written, so they are not read again.
    EXPECT_TRUE(model.AppointmentsValid.load());
}

TEST_F(ErrorTest, WrongDeviceCodeShowsMessageAndIdlesUntilRequest) {
    emulator.setIdentity(1, 0x55, 0x0201);
    startUp();
    prompts.expect(kMsgWrongDevice, PromptAnswer::Ok);
    step();
    EXPECT_EQ(main.notifies(), (std::vector<Notify>{{USB_ReadSoftwareCode, 0}}));
    EXPECT_EQ(worker.currentCommand(), USB_None);
    EXPECT_EQ(model.SoftwareCode.load(), 0);
    EXPECT_TRUE(worker.deviceOpen());

    const size_t sent = emulator.receivedCount();
    steps(20);
    ticks(1000);
    worker.runTurn();
    EXPECT_EQ(emulator.receivedCount(), sent);
    EXPECT_EQ(main.notifies().size(), 1u);

    // A request is not sent to the refused device: it fails, and the link
    // starts again with the identity query, which refuses it again.
    request(USB_ReadStatus);
    worker.runTurn();
    EXPECT_EQ(emulator.receivedCount(), sent);
    EXPECT_EQ(main.notifies().back(), (Notify{USB_Error, USB_ReadStatus}));
    EXPECT_FALSE(worker.deviceOpen());
    prompts.expect(kMsgWrongDevice, PromptAnswer::Ok);
    step();
    EXPECT_EQ(main.started(), (std::vector<int>{USB_ReadSoftwareCode, USB_ReadSoftwareCode}));
    EXPECT_EQ(worker.currentCommand(), USB_None);
}

struct VersionCase {
    uint8_t kind;
    uint16_t version;
    bool warned;
};

class FirmwareVersionTest : public WorkerFixture, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(FirmwareVersionTest, OldVersionWarnsAndScheduleGoesOn) {
    const VersionCase& c = GetParam();
    emulator.setIdentity(c.kind, 0x81, c.version);
    {
        auto lk = emulator.lock();
        emulator.records().avsnc.fwMajor = static_cast<uint8_t>(c.version >> 8);
        emulator.records().avsnc.fwMinor = static_cast<uint8_t>(c.version & 0xFF);
    }
    startUp();
    if (c.warned) prompts.expect(kMsgOldFirmware, PromptAnswer::Ok);
    step();
    EXPECT_EQ(prompts.shown().size(), c.warned ? 1u : 0u);
    EXPECT_EQ(main.count({USB_ReadSoftwareCode, 1}), 1u);
    EXPECT_EQ(model.SoftwareCode.load(), 0x8100 + c.kind);
    EXPECT_EQ(worker.currentTimeout(), kIdentityPauseTicks);
    steps(2);  // status, AVSNC: the page's version check sees the module's version
    EXPECT_EQ(main.started(), (std::vector<int>{USB_ReadSoftwareCode, USB_ReadStatus, USB_ReadAVSNC}));
    EXPECT_EQ(model.FirmwareVersion.load(), c.version);
}

INSTANTIATE_TEST_SUITE_P(Versions, FirmwareVersionTest,
                         ::testing::Values(VersionCase{1, 0x0009, true}, VersionCase{1, 0x0100, false},
                                           VersionCase{0, 0x0009, false}));

TEST_F(ErrorTest, SecondIdentityIsOpenedToo) {
    emulator.setIdentityIndex(1);
    startUp();
    EXPECT_TRUE(worker.deviceOpen());
}

TEST_F(ErrorTest, MissingHidServicesEndStartupWithMessage) {
    emulator.setInitFails(true);
    prompts.expect(kMsgHidMissing, PromptAnswer::Ok);
    prompts.expect(kMsgOfferSimulation, PromptAnswer::Cancel);
    EXPECT_EQ(worker.startup(), 0);
    EXPECT_FALSE(model.UsbWorkerRunning.load());
    EXPECT_EQ(spinTicks, 0);
}

// Without a HID layer (hid_init fails, as under Wine) simulation is offered
// too; accepted, the worker runs the simulated module and never touches the
// transport, and out of simulation it reports no module instead of reopening.
TEST_F(ErrorTest, MissingHidServicesOfferSimulationThatRunsWithoutTheTransport) {
    emulator.setInitFails(true);
    prompts.expect(kMsgHidMissing, PromptAnswer::Ok);
    prompts.expect(kMsgOfferSimulation, PromptAnswer::Ok);
    ASSERT_EQ(worker.startup(), 1);
    EXPECT_TRUE(model.UsbWorkerRunning.load());
    ASSERT_EQ(main.commands(), (std::vector<int>{kCmdSimulationOn}));
    model.SimulationMode = 1;
    ResetLinkState(model);
    steps(14);
    EXPECT_TRUE(model.AppointmentsValid.load());
    EXPECT_EQ(main.count({USB_Error, 1}), 0u);

    model.SimulationMode = 0;
    steps(3);
    EXPECT_GE(main.count({USB_Error, 1}), 1u);
    EXPECT_FALSE(worker.deviceOpen());
    EXPECT_FALSE(emulator.isOpen());
    EXPECT_EQ(emulator.receivedCount(), 0u);
}

TEST_F(ErrorTest, SimulationOfferAcceptedPostsMenuCommand) {
    emulator.setPresent(false);
    prompts.expect(kMsgOfferSimulation, PromptAnswer::Ok);
    startUp();
    EXPECT_EQ(main.commands(), (std::vector<int>{kCmdSimulationOn}));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].icon, PromptIcon::Question);
    EXPECT_EQ(prompts.shown()[0].buttons, PromptButtons::OkCancel);
}

TEST_F(ErrorTest, NoPermissionIsToldOnceThenRetriesQuietly) {
    emulator.setNoPermission(true);
    prompts.expect(kMsgNoPermission, PromptAnswer::Ok);
    prompts.expect(kMsgOfferSimulation, PromptAnswer::Cancel);
    startUp();
    for (int i = 0; i < 3; ++i) step();
    EXPECT_EQ(main.count({USB_Error, 1}), 3u);
    EXPECT_EQ(prompts.shown().size(), 2u);

    emulator.setNoPermission(false);
    step();
    EXPECT_TRUE(worker.deviceOpen());
    EXPECT_EQ(main.started(), (std::vector<int>{USB_ReadSoftwareCode}));
}

TEST_F(ErrorTest, NoPermissionFoundAfterStartupIsToldOnce) {
    startUp();
    emulator.unplugAfterReports(1);
    step();  // the identity query loses the device
    emulator.setPresent(true);
    emulator.setNoPermission(true);
    prompts.expect(kMsgNoPermission, PromptAnswer::Ok);
    steps(3);
    EXPECT_EQ(main.count({USB_Error, 1}), 3u);
    EXPECT_EQ(prompts.shown().size(), 1u);
}

// Waits for an acknowledgement with the ordinary bound shortened to 3 slices
// and the flash bound to 6: the erase has a bound of its own, far longer; the
// commands that make the module write its flash or measure (calibration,
// defaults, serial number, record writes) get the flash bound, and a silent
// module still fails them at its end; the others keep the ordinary bound.
struct AckWaitCase {
    const char* name;
    int32_t code;
    int emptyWaits;  // waits that find nothing before the acknowledgement comes; -1: it never does
    bool succeeds;
    int waitsCounted;  // waits that found nothing before the command ended
    int pageOutcome;   // what the firmware page is told (lParam), -1: nothing
};

class AckWaitTest : public WorkerFixture, public ::testing::WithParamInterface<AckWaitCase> {};

TEST_P(AckWaitTest, EachCommandWaitsItsBound) {
    const AckWaitCase& c = GetParam();
    startAndPoll();
    model.FirmwarePageWindow = &page;
    worker.protocol().setAnswerWaitSlices(3);
    worker.protocol().setFlashAckWaitSlices(6);
    if (c.emptyWaits < 0)
        emulator.setSilent(true);
    else
        emulator.setAckAfterEmptyReads(static_cast<uint8_t>(c.code), c.emptyWaits);
    main.clear();
    const int waitsBefore = emulator.emptyReads();
    request(c.code);
    worker.runTurn();

    EXPECT_EQ(emulator.emptyReads() - waitsBefore, c.waitsCounted);
    EXPECT_EQ(main.count({USB_Error, c.code}), c.succeeds ? 0u : 1u);
    EXPECT_EQ(worker.deviceOpen(), c.succeeds);
    EXPECT_EQ(worker.currentCommand(), c.succeeds ? USB_ReadStatus : USB_ReadSoftwareCode);
    if (c.pageOutcome < 0)
        EXPECT_TRUE(page.notifies().empty());
    else
        EXPECT_EQ(page.notifies(), (std::vector<Notify>{{c.code, c.pageOutcome}}));
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, AckWaitTest,
    ::testing::Values(AckWaitCase{"EraseAfterFiveWaits", USB_EraseFlash, 5, true, 5, 1},
                      AckWaitCase{"EraseAtLastSlice", USB_EraseFlash, kEraseWaitSlices - 1, true,
                                  kEraseWaitSlices - 1, 1},
                      AckWaitCase{"SilentErase", USB_EraseFlash, -1, false, kEraseWaitSlices, 0},
                      AckWaitCase{"DefaultAdcAfterFiveWaits", USB_DefaultADC, 5, true, 5, -1},
                      AckWaitCase{"DefaultAdcAfterTwoWaits", USB_DefaultADC, 2, true, 2, -1},
                      AckWaitCase{"CalibrationAfterFiveWaits", USB_CalibrateChannel, 5, true, 5, -1},
                      AckWaitCase{"SilentCalibration", USB_CalibrateChannel, -1, false, 6, -1},
                      AckWaitCase{"DefaultDacAfterFiveWaits", USB_DefaultDAC, 5, true, 5, -1},
                      AckWaitCase{"SerialNumberAfterFiveWaits", USB_WriteSerialNumber, 5, true, 5, -1},
                      AckWaitCase{"SilentSerialNumber", USB_WriteSerialNumber, -1, false, 6, -1},
                      AckWaitCase{"CommentAfterFiveWaits", USB_WriteComment, 5, true, 5, -1},
                      AckWaitCase{"SetAOut1AfterFiveWaits", USB_SetAOut1, 5, false, 3, -1},
                      AckWaitCase{"SetAOut2AfterFiveWaits", USB_SetAOut2, 5, false, 3, -1},
                      AckWaitCase{"SetClockAfterFiveWaits", USB_SetClock, 5, false, 3, -1}),
    [](const ::testing::TestParamInfo<AckWaitCase>& p) { return std::string(p.param.name); });

TEST_F(ErrorTest, SilentModuleFailsWithinTheAnswerBound) {
    startUp();
    worker.protocol().setAnswerWaitSlices(3);
    emulator.setSilent(true);
    step();
    EXPECT_EQ(main.notifies(), (std::vector<Notify>{{USB_ReadSoftwareCode, 0}, {USB_Error, USB_ReadSoftwareCode}}));
    EXPECT_FALSE(worker.deviceOpen());
}

}  // namespace
}  // namespace rkv::test

namespace rkv::test {
namespace {

// The emulator behind a transport that can hold an input report left over
// from an earlier exchange, delivered before anything else.
class LeftoverTransport final : public ForwardingTransport {
public:
    explicit LeftoverTransport(ModuleEmulator& inner) : ForwardingTransport(inner) {}
    void leaveReport(std::vector<uint8_t> report) { leftover_ = std::move(report); }
    int readTimeout(uint8_t* data, size_t length, int milliseconds) override {
        if (!leftover_.empty()) {
            const size_t n = std::min(length, leftover_.size());
            std::memcpy(data, leftover_.data(), n);
            leftover_.clear();
            return static_cast<int>(n);
        }
        return ForwardingTransport::readTimeout(data, length, milliseconds);
    }

private:
    std::vector<uint8_t> leftover_;
};

TEST(DrainTest, LeftoverReportIsNotTakenForTheNextAnswer) {
    DeviceModel model;
    ModuleEmulator emulator;
    LeftoverTransport transport(emulator);
    RecordingSink main;
    ScriptedPrompts prompts;
    model.MainWindow = &main;
    UsbWorker worker(model, transport, prompts);
    worker.setSpinHook([&] { Tick(model); });
    ASSERT_EQ(worker.startup(), 1);
    worker.runTurn();  // identity
    ASSERT_EQ(main.count({USB_ReadSoftwareCode, 1}), 1u);

    // A last chunk of some other record: 46 bytes announced and carried.
    std::vector<uint8_t> stale(64, 0xAB);
    stale[2] = 46;
    stale[3] = 0;
    stale[4] = 46;
    transport.leaveReport(stale);
    model.requestCommand(USB_ReadEthernet);
    worker.runTurn();

    EXPECT_EQ(main.count({USB_ReadEthernet, 1}), 1u);
    EthernetBlock moduleEthernet;
    {
        auto lk = emulator.lock();
        moduleEthernet = emulator.records().ethernet;
    }
    std::lock_guard<std::mutex> lock(model.ExchangeLock);
    EXPECT_TRUE(SameBytes(model.exchange.ethernet, moduleEthernet));
}

}  // namespace
}  // namespace rkv::test
