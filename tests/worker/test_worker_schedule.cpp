// Start-up, the polling schedule, the pause rule, writes and their read-back,
// and the poll notifications, driven turn by turn against the emulator.
#include <cstring>
#include <thread>

#include "tests/worker/worker_fixture.h"

namespace rkv::test {
namespace {

using ScheduleTest = WorkerFixture;

// The fourteen commands of the first poll after startup. The identity query comes first, then each
// record read, with a status read after every one of them.
const std::vector<int> kFirstPoll = {USB_ReadSoftwareCode, USB_ReadStatus, USB_ReadAVSNC,  USB_ReadStatus,
                                     USB_ReadCalibrate,    USB_ReadStatus, USB_ReadEthernet, USB_ReadStatus,
                                     USB_ReadWDR,          USB_ReadStatus, USB_ReadAppointments,
                                     USB_ReadStatus,       USB_ReadSNTP,   USB_ReadStatus};

// startUp leaves the worker ready for its first turn. The spin hook must have seen exactly
// kStartupPauseTicks ticks before running is marked, and the identity query is only queued at this
// point, not yet sent.
TEST_F(ScheduleTest, StartupWaitsTwentyTicksThenMarksRunning) {
    startUp();
    EXPECT_EQ(spinTicks, kStartupPauseTicks);
    EXPECT_TRUE(model.UsbWorkerRunning.load());
    EXPECT_TRUE(worker.deviceOpen());
    EXPECT_EQ(worker.currentCommand(), USB_ReadSoftwareCode);
    EXPECT_TRUE(emulator.received().empty()) << "nothing is sent before the first turn";
}

// The startup wait must end even when no tick ever lowers the pause. The pause counter is then
// left at its starting value instead of zero.
TEST_F(ScheduleTest, StartupWaitEndsOnItsOwnWhenTimerNeverTicks) {
    // A user-interface thread too busy to run timer 1: the spins lower nothing.
    int spins = 0;
    // This hook only counts spins and yields, with no Tick call, so UsbPauseTicks never drops. The
    // startup wait therefore has to end by some other means than reaching zero.
    worker.setSpinHook([&spins] {
        ++spins;
        std::this_thread::yield();
    });
    // A result of 1 means startup finished without ever seeing a tick.
    ASSERT_EQ(worker.startup(), 1);
    EXPECT_GT(spins, 0);
    EXPECT_EQ(model.UsbPauseTicks.load(), kStartupPauseTicks) << "no tick came, yet the wait ended";
    EXPECT_TRUE(model.UsbWorkerRunning.load());
    EXPECT_EQ(worker.currentCommand(), USB_ReadSoftwareCode);
    // Once the ticks come, the identity query is the first command.
    step();
    // Fixture ticks reach the worker again here, and the first command taken is still the identity
    // query queued by startup.
    EXPECT_EQ(main.started(), (std::vector<int>{USB_ReadSoftwareCode}));
}

// One step per command of kFirstPoll must start exactly that sequence. After that, the 50-tick
// poll pause is checked at its edge.
TEST_F(ScheduleTest, ReadOrderAfterStartupThenStatusEveryFiftyTicks) {
    startUp();
    // One step per entry, so 14 turns, each expected to start exactly one command.
    steps(static_cast<int>(kFirstPoll.size()));
    EXPECT_EQ(main.started(), kFirstPoll);
    // Every started command ended with its phase 1, and nothing failed.
    for (int code : kFirstPoll) EXPECT_GE(main.count({code, 1}), 1u) << code;
    EXPECT_EQ(main.count({USB_Error, USB_ReadStatus}), 0u);
    // The wire saw the same order: one plain request per command plus continuations.
    std::vector<int> requested;
    // Only heads with report id 0x21 are kept, and those with code 0x40 are dropped. Per the
    // comment above, what remains is one plain request per command, which must match kFirstPoll.
    for (auto [id, code] : wireHeads())
        if (id == 0x21 && code != 0x40) requested.push_back(code);
    EXPECT_EQ(requested, kFirstPoll);

    // The poll is complete: 49 ticks later nothing runs, at 50 the status is read.
    main.clear();
    // The last status read of the poll arms the poll pause.
    EXPECT_EQ(model.UsbPauseTicks.load(), kPollPauseTicks);
    // After 49 of the 50 ticks a turn still finds the pause running and starts nothing. One more
    // tick lets the next turn start the status read with phases 0 and 1.
    ticks(kPollPauseTicks - 1);
    worker.runTurn();
    EXPECT_TRUE(main.notifies().empty());
    ticks(1);
    worker.runTurn();
    EXPECT_EQ(main.notifies(), (std::vector<Notify>{{USB_ReadStatus, 0}, {USB_ReadStatus, 1}}));
    // The periodic status read arms the same 50-tick pause again, so the cycle repeats.
    EXPECT_EQ(model.UsbPauseTicks.load(), kPollPauseTicks);
}

// After a full poll, every exchange buffer must hold the module's record byte for byte.
// FirmwareVersion must equal major*256+minor; for example, major 3 and minor 0 give 0x0300.
TEST_F(ScheduleTest, ReadsLandInExchangeBuffersAndIdentityIsKept) {
    startAndPoll();
    const auto mod = moduleRecords();
    // The exchange buffers are compared while holding the model's ExchangeLock, the same lock the
    // other tests take before reading them.
    std::lock_guard<std::mutex> lock(model.ExchangeLock);
    EXPECT_TRUE(SameBytes(model.exchange.status, mod.status));
    EXPECT_TRUE(SameBytes(model.exchange.ethernet, mod.ethernet));
    EXPECT_TRUE(SameBytes(model.exchange.calibrate, mod.calibrate));
    EXPECT_TRUE(SameBytes(model.exchange.avsnc, mod.avsnc));
    EXPECT_TRUE(SameBytes(model.exchange.sntp, mod.sntp));
    EXPECT_TRUE(SameBytes(model.exchange.wdr, mod.wdr));
    EXPECT_TRUE(SameBytes(model.exchange.appointments, mod.appointments));
    EXPECT_EQ(model.SoftwareCode.load(), emulator.softwareCode());
    EXPECT_EQ(model.FirmwareVersion.load(), mod.avsnc.fwMajor * 256 + mod.avsnc.fwMinor);
}

// The pause a request leaves after a complete poll: its own, or the poll's 50.
struct PauseCase {
    // The command code put in the request slot.
    int32_t code;
    // Zero means the request leaves no pause, and 50 means the poll's pause is kept.
    int32_t pauseAfter;
};

class PauseRuleTest : public WorkerFixture, public ::testing::WithParamInterface<PauseCase> {};

// After a complete poll a request is taken on the very next turn, even though 50 ticks of pause
// are pending. Each case checks the pause it leaves and that the schedule returns to the status
// read.
TEST_P(PauseRuleTest, RequestAfterCompletePollLeavesItsPause) {
    startAndPoll();
    main.clear();
    request(GetParam().code);
    worker.runTurn();  // taken at once, whatever the pause
    EXPECT_EQ(main.count({GetParam().code, 0}), 1u);
    EXPECT_EQ(model.UsbPauseTicks.load(), GetParam().pauseAfter);
    EXPECT_EQ(worker.currentCommand(), USB_ReadStatus);
}

// The set-output, clock and ADC-default commands drop the pause to 0. The writes and the Ethernet
// read keep the poll's 50.
INSTANTIATE_TEST_SUITE_P(Requests, PauseRuleTest,
                         ::testing::Values(PauseCase{USB_SetAOut1, 0}, PauseCase{USB_SetClock, 0},
                                           PauseCase{USB_DefaultADC, 0}, PauseCase{USB_WriteTIns, 50},
                                           PauseCase{USB_WriteWDR, 50}, PauseCase{USB_ReadEthernet, 50}));

// A request that keeps the pause keeps what is left of it: the status read
// after it comes when the poll's pause would have ended anyway.
TEST_F(ScheduleTest, RequestDuringPauseKeepsTheRestOfIt) {
    // 25 of the 50 pause ticks pass first. The WDR write must leave the remaining 25, not restart
    // at 50.
    startAndPoll();
    ticks(25);
    request(USB_WriteWDR);
    worker.runTurn();
    EXPECT_EQ(main.count({USB_WriteWDR, 1}), 1u);
    EXPECT_EQ(model.UsbPauseTicks.load(), 25);
}

// Timer 1 counts a pause from when the worker stored it; a request that
// keeps the pause does not start it again, so the status read after it comes
// when the poll's pause ends, however late in the pause the request came.
TEST_F(ScheduleTest, RequestDuringPauseLeavesItsEndWhereItWas) {
    using namespace std::chrono_literals;
    // This uses the wall clock instead of test ticks, because the pause is counted from the moment
    // it was stored.
    startAndPoll();
    // This time point comes after the poll's pause was stored, so the pause must have ended by
    // this time plus 500 ms.
    const auto stored = DeviceModel::PauseClock::now();  // the poll's pause began before this
    std::this_thread::sleep_for(30ms);
    request(USB_WriteWDR);
    worker.runTurn();
    ASSERT_EQ(main.count({USB_WriteWDR, 1}), 1u);
    // The counter still reads 50 because the request kept the pause rather than lowering it.
    EXPECT_EQ(model.UsbPauseTicks.load(), kPollPauseTicks);
    // At 10 ms per tick, 50 ticks span 500 ms. If the request 30 ms later had restarted the pause,
    // it would still be counting at stored + 500 ms and countPause would return a value.
    EXPECT_FALSE(model.countPause(stored + kPollPauseTicks * 10ms).has_value())
        << "the pause ends 500 ms after the poll, not after the request";
}

// The request slot holds one code. A second request before any turn overwrites the first, so only
// output 2 is set and the slot returns to 0 once taken.
TEST_F(ScheduleTest, LaterRequestReplacesOneNotYetTaken) {
    startAndPoll();
    model.AoSetValue[0] = 1.5f;
    model.AoSetValue[1] = 7.25f;
    request(USB_SetAOut1);
    request(USB_SetAOut2);
    worker.runTurn();
    EXPECT_EQ(main.count({USB_SetAOut1, 0}), 0u);
    EXPECT_EQ(main.count({USB_SetAOut2, 0}), 1u);
    // Index 1 receives 7.25 from AoSetValue[1], while index 0 keeps its zero because SetAOut1 was
    // never run.
    EXPECT_EQ(emulator.aoValue(1), 7.25f);
    EXPECT_EQ(emulator.aoValue(0), 0.0f);
    EXPECT_EQ(model.UsbRequestedCommand.load(), 0);
}

// The clock setting and the channel mask (bit 12, so 4096) must reach the emulator unchanged.
// Neither short command posts a phase 1.
TEST_F(ScheduleTest, ShortCommandsCarryTheirPayloads) {
    startAndPoll();
    model.ClockSetting = ClockSettingData{4, 3, 2021, 9, 7, 5};
    request(USB_SetClock);
    worker.runTurn();
    model.CalibrationChannelMask = 1u << 12;
    request(USB_CalibrateChannel);
    worker.runTurn();
    EXPECT_TRUE(SameBytes(emulator.clock(), model.ClockSetting));
    EXPECT_EQ(emulator.calibrationMask(), 1u << 12);
    // No phase 1 for short commands; calibration invalidates both input records.
    EXPECT_EQ(main.count({USB_SetClock, 1}), 0u);
    EXPECT_EQ(main.count({USB_CalibrateChannel, 1}), 0u);
    // Calibrating clears the validity of both input records, so both are read again later.
    EXPECT_FALSE(model.TInsValid.load());
    EXPECT_FALSE(model.AInsValid.load());
}

// A write clears its flag; the next status read is followed by the read that
// brings the record back, with what the module now holds.
struct WriteCase {
    // The read that follows the next status read and refreshes the written record.
    int32_t write;
    // Changes one field of the model's record before the write.
    int32_t readBack;
    // Checks that the emulator now holds what the model sent.
    void (*edit)(DeviceModel&);
    // Each case edits one field, writes it, and checks that the module holds it. The next three
    // steps must be status, the matching read-back, then status, with every record valid again and
    // the poll timeout restored.
    bool (*landed)(const ModuleEmulator::Records&, const DeviceModel&);
};

class WriteReadBackTest : public WorkerFixture, public ::testing::WithParamInterface<WriteCase> {};

// Each case edits one field, writes it, and checks that the module holds it. The next three steps
// must be status, the matching read-back, then status, with every record valid again and the poll
// timeout restored.
TEST_P(WriteReadBackTest, WriteClearsFlagAndRecordIsReadBack) {
    const WriteCase& c = GetParam();
    startAndPoll();
    c.edit(model);
    request(c.write);
    worker.runTurn();
    EXPECT_EQ(main.count({c.write, 1}), 1u);
    EXPECT_TRUE(c.landed(moduleRecords(), model));

    main.clear();
    // The read-back is slotted in right after the first status read because the write cleared that
    // record's validity flag.
    steps(3);  // status, the read-back, status
    EXPECT_EQ(main.started(), (std::vector<int>{USB_ReadStatus, c.readBack, USB_ReadStatus}));
    EXPECT_TRUE(model.TInsValid && model.AInsValid && model.EthernetValid && model.AvsncValid &&
                model.SntpValid && model.WdrValid && model.AppointmentsValid);
    EXPECT_EQ(worker.currentTimeout(), kPollPauseTicks);
}

// Returns a WriteCase so every argument of Values has one type. The captureless lambdas below
// convert to the case's function pointers.
WriteCase MakeCase(int32_t write, int32_t readBack, void (*edit)(DeviceModel&),
                   bool (*landed)(const ModuleEmulator::Records&, const DeviceModel&)) {
    return {write, readBack, edit, landed};
}

INSTANTIATE_TEST_SUITE_P(
    Writes, WriteReadBackTest,
    ::testing::Values(
        MakeCase(
            USB_WriteTIns, USB_ReadCalibrate, [](DeviceModel& m) { m.calibrate.tIns.t[2].max = 333.0f; },
            [](const ModuleEmulator::Records& r, const DeviceModel& m) { return SameBytes(r.calibrate.tIns, m.calibrate.tIns); }),
        MakeCase(
            USB_WriteAIns, USB_ReadCalibrate, [](DeviceModel& m) { m.calibrate.aIns.a[5].highValue = 42.0f; },
            [](const ModuleEmulator::Records& r, const DeviceModel& m) { return SameBytes(r.calibrate.aIns, m.calibrate.aIns); }),
        MakeCase(
            USB_WriteEthernet, USB_ReadEthernet, [](DeviceModel& m) { m.ethernet.rtuAddress = 200; },
            [](const ModuleEmulator::Records& r, const DeviceModel& m) { return SameBytes(r.ethernet, m.ethernet); }),
        MakeCase(
            USB_WriteComment, USB_ReadAVSNC, [](DeviceModel& m) { std::memcpy(m.avsnc.comment, "Pump 3", 7); },
            [](const ModuleEmulator::Records& r, const DeviceModel& m) {
                // Only the first 48 bytes of the comment are compared, instead of the whole
                // record.
                return std::memcmp(r.avsnc.comment, m.avsnc.comment, 48) == 0;
            }),
        MakeCase(
            USB_WriteSerialNumber, USB_ReadAVSNC,
            [](DeviceModel& m) {
                // The three serial fields are set and then checked one by one, not as a whole
                // record.
                m.avsnc.serialYear = 24;
                m.avsnc.serialMonth = 11;
                m.avsnc.serialNumber = 999;
            },
            [](const ModuleEmulator::Records& r, const DeviceModel&) {
                return r.avsnc.serialYear == 24 && r.avsnc.serialMonth == 11 && r.avsnc.serialNumber == 999;
            }),
        MakeCase(
            USB_WriteWDR, USB_ReadWDR, [](DeviceModel& m) { m.wdr.linkLossTime = 77; },
            [](const ModuleEmulator::Records& r, const DeviceModel& m) { return SameBytes(r.wdr, m.wdr); }),
        MakeCase(
            USB_WriteSNTP, USB_ReadSNTP, [](DeviceModel& m) { m.sntp.tzOffset = -3600; },
            [](const ModuleEmulator::Records& r, const DeviceModel& m) { return SameBytes(r.sntp, m.sntp); }),
        MakeCase(
            USB_WriteAppointments, USB_ReadAppointments,
            [](DeviceModel& m) { std::memcpy(m.appointments.text[19], "Door contact", 13); },
            [](const ModuleEmulator::Records& r, const DeviceModel& m) { return SameBytes(r.appointments, m.appointments); })));

// The temperature-input write clears only TInsValid, while AInsValid stays set. The calibration
// read after the next status read restores the flag and brings the new correction into the
// exchange buffer.
TEST_F(ScheduleTest, WriteTInsBringsBackBothInputRecords) {
    startAndPoll();
    // Starting from the module's own calibration record makes the correction of 3.5 the only
    // difference that gets written.
    model.calibrate = moduleRecords().calibrate;
    model.calibrate.tIns.t[0].correction = 3.5f;
    request(USB_WriteTIns);
    worker.runTurn();
    EXPECT_FALSE(model.TInsValid.load());
    EXPECT_TRUE(model.AInsValid.load());
    steps(2);  // status, calibration
    EXPECT_TRUE(model.TInsValid.load());
    EXPECT_TRUE(model.AInsValid.load());
    std::lock_guard<std::mutex> lock(model.ExchangeLock);
    EXPECT_EQ(model.exchange.calibrate.tIns.t[0].correction, 3.5f);
}

// WriteAll sends its seven operations in a fixed order and clears every validity flag. It shows
// its message only after posting phase 1, then sets the write-all pause.
TEST_F(ScheduleTest, WriteAllSendsInOrderClearsFlagsAndShowsMessageAfterPhaseOne) {
    startAndPoll();
    model.avsnc = moduleRecords().avsnc;
    std::memcpy(model.avsnc.comment, "Restored", 9);
    model.wdr.linkLossTime = 5;
    prompts.expect(kMsgWriteAllDone, PromptAnswer::Ok);
    // Clearing the log leaves only the reports sent for WriteAll.
    emulator.clearWireLog();
    request(USB_WriteAll);
    worker.runTurn();

    std::vector<int> firstOperations;
    // Heads with report id 0x20, minus those with operation 0x80, give the first report of each
    // operation in the order sent.
    for (auto [id, op] : wireHeads())
        if (id == 0x20 && op != 0x80) firstOperations.push_back(op);
    EXPECT_EQ(firstOperations, (std::vector<int>{43, 40, 50, 41, 42, 45, 44}));
    ASSERT_EQ(prompts.shown().size(), 1u);
    const auto posts = main.notifies();
    // mainPostsBefore equal to the total post count means the prompt came after the last post,
    // which must be WriteAll phase 1.
    ASSERT_EQ(prompts.shown()[0].mainPostsBefore, posts.size());
    EXPECT_EQ(posts.back(), (Notify{USB_WriteAll, 1}));
    EXPECT_FALSE(model.AvsncValid || model.EthernetValid || model.AppointmentsValid || model.TInsValid ||
                 model.AInsValid || model.SntpValid || model.WdrValid);
    EXPECT_EQ(model.UsbPauseTicks.load(), kWriteAllPauseTicks);
    const auto mod = moduleRecords();
    EXPECT_EQ(std::memcmp(mod.avsnc.comment, "Restored", 9), 0);
    EXPECT_EQ(mod.wdr.linkLossTime, 5);
}

// Three flags and the page notifications expected on the first and second status reads after
// setting them.
struct PollNotifyCase {
    bool before, restart, restore;
    std::vector<Notify> firstPoll, secondPoll;
};

class PollNotifyTest : public WorkerFixture, public ::testing::WithParamInterface<PollNotifyCase> {};

// Each status read hands the firmware page at most one pending notification, even when several
// flags are set.
TEST_P(PollNotifyTest, AtMostOneNotificationPerStatusRead) {
    const PollNotifyCase& c = GetParam();
    startAndPoll();
    main.clear();
    model.FirmwarePageWindow = &page;
    model.PollNotifyBeforeUpdate = c.before;
    model.PollNotifyAfterRestart = c.restart;
    model.PollNotifyAfterRestore = c.restore;
    step();
    EXPECT_EQ(page.notifies(), c.firstPoll);
    page.clear();
    step();
    EXPECT_EQ(page.notifies(), c.secondPoll);
    // The main window hears only the status reads.
    for (const Notify& n : main.notifies()) EXPECT_EQ(n.code, USB_ReadStatus);
}

// The cases show the order between flags. Before-update comes first; after that, the restart flag
// wins over restore, so with all three set, restore is not seen on the second read.
INSTANTIATE_TEST_SUITE_P(
    Flags, PollNotifyTest,
    ::testing::Values(PollNotifyCase{true, false, true, {{USB_PollBeforeUpdate, 1}}, {{USB_PollAfterRestore, 1}}},
                      PollNotifyCase{false, true, false, {{USB_PollAfterRestart, 1}}, {}},
                      PollNotifyCase{true, true, true, {{USB_PollBeforeUpdate, 1}}, {{USB_PollAfterRestart, 1}}}));

// With no firmware page window, the pending flag is dropped on the status read instead of being
// kept.
TEST_F(ScheduleTest, PollFlagIsClearedWithoutFirmwarePage) {
    startAndPoll();
    model.FirmwarePageWindow = nullptr;
    model.PollNotifyAfterRestart = 1;
    step();
    EXPECT_EQ(model.PollNotifyAfterRestart.load(), 0);
    EXPECT_TRUE(page.notifies().empty());
}

// A pending notification waits until a status read finds every record valid. Here the AVSNC and
// SNTP records are read back first.
TEST_F(ScheduleTest, PollNotificationWaitsForMissingRecords) {
    startAndPoll();
    model.FirmwarePageWindow = &page;
    model.AvsncValid = false;
    model.SntpValid = false;
    model.PollNotifyBeforeUpdate = 1;
    steps(4);  // status, AVSNC, status, SNTP
    EXPECT_TRUE(page.notifies().empty());
    step();  // the status read that finds every record valid
    EXPECT_EQ(page.notifies(), (std::vector<Notify>{{USB_PollBeforeUpdate, 1}}));
}

// Reboot clears all validity flags, closes the device and arms the restart pause. One tick short
// of it the device stays closed; at the pause's end it reopens and starts with a status read, not
// the identity query.
TEST_F(ScheduleTest, RebootClosesAndReconnectsWithStatusAfterItsPause) {
    startAndPoll();
    request(USB_Reboot);
    worker.runTurn();
    EXPECT_EQ(emulator.rebootCount(), 1);
    EXPECT_EQ(main.count({USB_Reboot, 1}), 1u);
    EXPECT_FALSE(worker.deviceOpen());
    EXPECT_FALSE(model.AppointmentsValid || model.AvsncValid || model.TInsValid || model.AInsValid ||
                 model.EthernetValid || model.SntpValid || model.WdrValid);
    EXPECT_EQ(model.UsbPauseTicks.load(), kRestartPauseTicks);

    emulator.clearWireLog();
    main.clear();
    ticks(kRestartPauseTicks - 1);
    worker.runTurn();
    EXPECT_FALSE(worker.deviceOpen()) << "reopened before the pause ran out";
    ticks(1);
    worker.runTurn();
    EXPECT_TRUE(worker.deviceOpen());
    EXPECT_EQ(main.started(), (std::vector<int>{USB_ReadStatus}));
    ASSERT_FALSE(wireHeads().empty());
    EXPECT_EQ(wireHeads().front(), (std::pair<int, int>{0x21, USB_ReadStatus}));
}

// Code 99 matches no command, so no notification is posted and nothing goes on the wire.
TEST_F(ScheduleTest, UnknownCodeDoesNothing) {
    startAndPoll();
    emulator.clearWireLog();
    main.clear();
    request(99);
    worker.runTurn();
    EXPECT_TRUE(main.notifies().empty());
    EXPECT_TRUE(emulator.received().empty());
}

}  // namespace
}  // namespace rkv::test
