// Simulation mode: the same schedule and commands against the simulated
// module, with no device I/O at all.
#include <cstring>

#include "tests/worker/worker_fixture.h"

namespace rkv::test {
namespace {

// These tests add setup helpers that bring the worker into simulation the way the main dialog
// does, then run single requests.
class SimulationTest : public WorkerFixture {
protected:
    // Start-up with the device absent, the offer accepted and the menu
    // command carried out as the main dialog would.
    void startSimulating() {
        emulator.setPresent(false);
        prompts.expect(kMsgOfferSimulation, PromptAnswer::Ok);
        startUp();
        ASSERT_EQ(main.commands(), (std::vector<int>{kCmdSimulationOn}));
        // The mode switch and link reset are done here by hand, in place of the main dialog's
        // handling of that command.
        model.SimulationMode = 1;
        ResetLinkState(model);
        // The module is made present again so that any device I/O in simulation would show up in
        // receivedCount.
        emulator.setPresent(true);  // a module plugged in meanwhile stays untouched
    }
    // Puts one request in the slot and runs one turn.
    void run(int32_t code) {
        request(code);
        worker.runTurn();
    }
};

// The simulated poll follows the same 14-command order. A mixed batch of commands then runs with
// no reports sent and the device never opened. The exchange buffers come from model.simulated, and
// FirmwareVersion is 0x0300.
TEST_F(SimulationTest, SchedulePollsSimulatedModuleWithoutDeviceIo) {
    startSimulating();
    steps(14);
    EXPECT_EQ(main.started(),
              (std::vector<int>{USB_ReadSoftwareCode, USB_ReadStatus, USB_ReadAVSNC, USB_ReadStatus,
                                USB_ReadCalibrate, USB_ReadStatus, USB_ReadEthernet, USB_ReadStatus, USB_ReadWDR,
                                USB_ReadStatus, USB_ReadAppointments, USB_ReadStatus, USB_ReadSNTP,
                                USB_ReadStatus}));
    for (int32_t code : {USB_SetClock, USB_SetAOut4, USB_CalibrateChannel, USB_DefaultADC, USB_WriteSNTP,
                         USB_WriteSerialNumber, USB_EraseFlash, USB_WriteBlock})
        run(code);
    EXPECT_EQ(emulator.receivedCount(), 0u);
    EXPECT_FALSE(worker.deviceOpen());
    EXPECT_FALSE(emulator.isOpen());
    EXPECT_EQ(main.count({USB_Error, 1}), 0u);
    EXPECT_EQ(model.SoftwareCode.load(), 0) << "the simulated identity leaves SoftwareCode alone";
    std::lock_guard<std::mutex> lock(model.ExchangeLock);
    EXPECT_TRUE(SameBytes(model.exchange.wdr, model.simulated.wdr));
    EXPECT_TRUE(SameBytes(model.exchange.calibrate, model.simulated.calibrate));
    EXPECT_EQ(model.FirmwareVersion.load(), 0x0300);
}

// Turning simulation on closes an open device on the next step. Turning it off reopens the device
// and resumes the command that was current.
TEST_F(SimulationTest, OpenDeviceIsClosedWhenSimulationStarts) {
    startUp();
    ASSERT_TRUE(worker.deviceOpen());
    model.SimulationMode = 1;
    step();
    EXPECT_FALSE(worker.deviceOpen());
    EXPECT_FALSE(emulator.isOpen());
    EXPECT_EQ(emulator.receivedCount(), 0u);

    // Switched off again: the device is reopened and cmd goes on as it was.
    model.SimulationMode = 0;
    const int32_t cmd = worker.currentCommand();
    step();
    EXPECT_TRUE(worker.deviceOpen());
    EXPECT_EQ(main.started().back(), cmd);
    EXPECT_GT(emulator.receivedCount(), 0u);
}

// WDR fields written in simulation land in the simulated record and clear WdrValid. The next WDR
// read returns them unchanged.
TEST_F(SimulationTest, WrittenWdrIsWhatTheNextReadReturns) {
    startSimulating();
    model.wdr.aoStart[2] = 6.5f;
    model.wdr.linkLossMask = 3;
    run(USB_WriteWDR);
    EXPECT_EQ(main.count({USB_WriteWDR, 1}), 1u);
    EXPECT_FALSE(model.WdrValid.load());
    run(USB_ReadWDR);
    std::lock_guard<std::mutex> lock(model.ExchangeLock);
    EXPECT_TRUE(SameBytes(model.exchange.wdr, model.wdr));
}

// The simulated Ethernet record reports RTU address 48, port 47808 and a last IP byte of 235. On
// write, rtuAddress and spare19 are also stored into the simulated AVSNC record's spare7 and
// spare6.
TEST_F(SimulationTest, EthernetRecordCarriesModbusAddressOfSimulatedIdentity) {
    startSimulating();
    run(USB_ReadEthernet);
    {
        std::lock_guard<std::mutex> lock(model.ExchangeLock);
        EXPECT_EQ(model.exchange.ethernet.rtuAddress, 48);
        EXPECT_EQ(model.exchange.ethernet.spare19, 0xF1);
        EXPECT_EQ(model.exchange.ethernet.bacnetPort, 47808u);
        EXPECT_EQ(model.exchange.ethernet.ip[3], 235);
    }
    // Written back, the address is spread into the identity record again.
    model.ethernet = model.simulated.ethernet;
    model.ethernet.rtuAddress = 7;
    model.ethernet.spare19 = 0x3C;
    model.ethernet.bacnetPort = 47900;
    run(USB_WriteEthernet);
    EXPECT_EQ(model.simulated.avsnc.spare7, 7);
    EXPECT_EQ(model.simulated.avsnc.spare6, 0x3C);
    run(USB_ReadEthernet);
    std::lock_guard<std::mutex> lock(model.ExchangeLock);
    EXPECT_TRUE(SameBytes(model.exchange.ethernet, model.ethernet));
}

// In simulation, WriteAll stores every edited record into model.simulated and lowers
// FirmwareVersion to kFirmwareVersionFloor. Two prompts are shown: the simulation offer from
// startup, then the write-all message after phase 1 is posted.
TEST_F(SimulationTest, WriteAllStoresEverythingResetsLinkAndShowsMessage) {
    startSimulating();
    steps(14);
    model.FirmwareVersion = 0x0300;
    std::memcpy(model.avsnc.comment, "Sim comment", 12);
    model.sntp.tzOffset = 3600;
    model.calibrate.aIns.a[0].max = 55.0f;
    std::memcpy(model.appointments.text[5], "Fan", 4);
    prompts.expect(kMsgWriteAllDone, PromptAnswer::Ok);
    run(USB_WriteAll);

    EXPECT_EQ(std::memcmp(model.simulated.avsnc.comment, "Sim comment", 12), 0);
    EXPECT_TRUE(SameBytes(model.simulated.sntp, model.sntp));
    EXPECT_TRUE(SameBytes(model.simulated.calibrate.aIns, model.calibrate.aIns));
    EXPECT_TRUE(SameBytes(model.simulated.appointments, model.appointments));
    EXPECT_EQ(model.FirmwareVersion.load(), kFirmwareVersionFloor);
    EXPECT_FALSE(model.AvsncValid || model.TInsValid || model.AInsValid || model.EthernetValid ||
                 model.SntpValid || model.WdrValid);
    ASSERT_EQ(prompts.shown().size(), 2u);
    // The post just before the second prompt must be WriteAll phase 1.
    EXPECT_EQ(main.notifies()[prompts.shown()[1].mainPostsBefore - 1], (Notify{USB_WriteAll, 1}));
    EXPECT_EQ(emulator.receivedCount(), 0u);
}

// A simulated reboot only posts phase 0. Validity flags stay set, the poll pause stays in place,
// and the schedule returns to status.
TEST_F(SimulationTest, RebootPostsNoPhaseOneAndKeepsEverything) {
    startSimulating();
    steps(14);
    main.clear();
    run(USB_Reboot);
    EXPECT_EQ(main.notifies(), (std::vector<Notify>{{USB_Reboot, 0}}));
    EXPECT_TRUE(model.AppointmentsValid && model.AvsncValid && model.WdrValid);
    EXPECT_EQ(model.UsbPauseTicks.load(), kPollPauseTicks);
    EXPECT_EQ(worker.currentCommand(), USB_ReadStatus);
}

// Erase, block write and finish each report phase 1 to the firmware page at once. The finish step
// then queues the identity query behind the restart pause and clears AvsncValid.
TEST_F(SimulationTest, FirmwareStepsSucceedAtOnceAndFinishWaitsForRestart) {
    startSimulating();
    steps(14);
    model.FirmwarePageWindow = &page;
    run(USB_EraseFlash);
    run(USB_WriteBlock);
    run(USB_FinishUpdate);
    EXPECT_EQ(page.notifies(),
              (std::vector<Notify>{{USB_EraseFlash, 1}, {USB_WriteBlock, 1}, {USB_FinishUpdate, 1}}));
    EXPECT_EQ(worker.currentCommand(), USB_ReadSoftwareCode);
    EXPECT_EQ(model.UsbPauseTicks.load(), kRestartPauseTicks);
    EXPECT_FALSE(model.AvsncValid.load());
    EXPECT_EQ(emulator.receivedCount(), 0u);
}

}  // namespace
}  // namespace rkv::test
