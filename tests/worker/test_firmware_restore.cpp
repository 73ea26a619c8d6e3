// A firmware update with the configuration kept, driven as the firmware page
// drives it: fresh read, erase, every block, finish, restart, full re-poll,
// write-all of the saved records and their read-back; on the module and on
// the simulated module.
#include <cstring>
#include <random>
#include <vector>

#include "model/text.h"
#include "tests/worker/worker_fixture.h"
#include "usb/firmware_transfer.h"

namespace rkv::test {
namespace {

// What the page keeps across the update and writes back after it.
struct SavedConfiguration {
    SntpBlock sntp;
    WdrBlock wdr;
    CalibrateBlock calibrate;
    char comment[sizeof(AvsncBlock::comment)];
};

// The module's records as the worker can reach them in either mode.
struct ModuleView {
    SntpBlock& sntp;
    WdrBlock& wdr;
    CalibrateBlock& calibrate;
    AvsncBlock& avsnc;
    EthernetBlock& ethernet;
};

const std::vector<int> kFreshRead = {USB_ReadStatus,   USB_ReadAVSNC,  USB_ReadStatus, USB_ReadCalibrate,
                                     USB_ReadStatus,   USB_ReadEthernet, USB_ReadStatus, USB_ReadSNTP,
                                     USB_ReadStatus};
const std::vector<int> kAfterRestart = {USB_ReadSoftwareCode, USB_ReadStatus,   USB_ReadAVSNC,  USB_ReadStatus,
                                        USB_ReadCalibrate,    USB_ReadStatus,   USB_ReadEthernet, USB_ReadStatus,
                                        USB_ReadWDR,          USB_ReadStatus,   USB_ReadSNTP,   USB_ReadStatus};
const std::vector<int> kAfterRestore = {USB_ReadStatus,   USB_ReadAVSNC,  USB_ReadStatus,       USB_ReadCalibrate,
                                        USB_ReadStatus,   USB_ReadEthernet, USB_ReadStatus,     USB_ReadWDR,
                                        USB_ReadStatus,   USB_ReadAppointments, USB_ReadStatus, USB_ReadSNTP,
                                        USB_ReadStatus};

class RestoreFlowTest : public WorkerFixture, public ::testing::WithParamInterface<bool> {
protected:
    bool simulated() const { return GetParam(); }

    // Connected and polled; in simulation mode the menu command then switches
    // the simulation on, as the main dialog does, and the simulated module is
    // polled in full. The module identified before keeps its SoftwareCode,
    // which chooses the flash layout.
    void begin() {
        emulator.setLogging(false);
        startAndPoll();
        model.FirmwarePageWindow = &page;
        if (simulated()) {
            model.SimulationMode = 1;
            ResetLinkState(model);
            wireBefore = emulator.receivedCount();
            steps(11);
            ASSERT_FALSE(emulator.isOpen());
            ASSERT_TRUE(model.AvsncValid && model.TInsValid && model.AInsValid && model.EthernetValid &&
                        model.SntpValid && model.WdrValid && model.AppointmentsValid);
        }
        image.resize(FlashLayoutFor(model.SoftwareCode)->imageSize);
        std::mt19937 random(11);
        for (uint8_t& b : image) b = static_cast<uint8_t>(random());
    }

    template <typename F>
    void withModule(F&& change) {
        if (simulated()) {
            std::lock_guard<std::mutex> lock(model.ExchangeLock);
            SimulatedModule& s = model.simulated;
            change(ModuleView{s.sntp, s.wdr, s.calibrate, s.avsnc, s.ethernet});
        } else {
            auto lk = emulator.lock();
            ModuleEmulator::Records& r = emulator.records();
            change(ModuleView{r.sntp, r.wdr, r.calibrate, r.avsnc, r.ethernet});
        }
    }

    // What the main dialog does on phase 1 of the reads.
    void takeExchangeBuffers() {
        std::lock_guard<std::mutex> lock(model.ExchangeLock);
        model.status = model.exchange.status;
        model.ethernet = model.exchange.ethernet;
        model.calibrate = model.exchange.calibrate;
        model.avsnc = model.exchange.avsnc;
        model.sntp = model.exchange.sntp;
        model.wdr = model.exchange.wdr;
        model.appointments = model.exchange.appointments;
    }

    // Scheduled turns, each after its pause, until the page is told `code`;
    // the commands started meanwhile.
    std::vector<int> pollUntilPageIsTold(int code) {
        main.clear();
        page.clear();
        for (int i = 0; i < 30 && page.notifies().empty(); ++i) step();
        EXPECT_EQ(page.notifies(), (std::vector<Notify>{{code, 1}}));
        return main.started();
    }

    std::vector<uint8_t> image;
    size_t wireBefore = 0;
};

TEST_P(RestoreFlowTest, UpdateKeepsTheConfiguration) {
    begin();
    // The module's configuration as the user left it since the first poll.
    withModule([](ModuleView m) {
        m.sntp.tzOffset = 10800;
        PutFieldText(m.sntp.ntpServer, "time.plant.local");
        m.wdr.linkLossTime = 33;
        m.wdr.aoLinkLoss[3] = 7.5f;
        m.calibrate.tIns.t[2].max = 321.0f;
        m.calibrate.aIns.a[1].lowValue = 4.0f;
        PutFieldText(m.avsnc.comment, "Pump room 2");
    });

    // Fresh read: five records read again, then 198.
    model.TInsValid = false;
    model.AInsValid = false;
    model.EthernetValid = false;
    model.AvsncValid = false;
    model.SntpValid = false;
    model.PollNotifyBeforeUpdate = 1;
    EXPECT_EQ(pollUntilPageIsTold(USB_PollBeforeUpdate), kFreshRead);
    takeExchangeBuffers();
    SavedConfiguration saved{};
    saved.sntp = model.sntp;
    saved.wdr = model.wdr;
    saved.calibrate = model.calibrate;
    std::memcpy(saved.comment, model.avsnc.comment, sizeof saved.comment);
    EXPECT_EQ(saved.sntp.tzOffset, 10800) << "the saved copy comes from the fresh read";
    EXPECT_EQ(FieldText(saved.comment), QString("Pump room 2"));

    // Erase.
    page.clear();
    request(USB_EraseFlash);
    worker.runTurn();
    ASSERT_EQ(page.notifies(), (std::vector<Notify>{{USB_EraseFlash, 1}}));

    // Every block, each on the previous one's success.
    const FlashLayout& layout = *FlashLayoutFor(model.SoftwareCode);
    uint32_t n = 0;
    while (PrepareFirmwareBlock(model.FirmwareBlock, image.data(), image.size(), n, model.SoftwareCode)) {
        page.clear();
        request(USB_WriteBlock);
        worker.runTurn();
        ASSERT_EQ(page.notifies(), (std::vector<Notify>{{USB_WriteBlock, 1}})) << "block " << n;
        ++n;
    }
    ASSERT_EQ(n, layout.blockCount);

    // Finish: the module restarts; the page waits for the poll after it.
    page.clear();
    request(USB_FinishUpdate);
    worker.runTurn();
    EXPECT_EQ(page.notifies(), (std::vector<Notify>{{USB_FinishUpdate, 1}}));
    EXPECT_FALSE(worker.deviceOpen());
    EXPECT_EQ(model.UsbPauseTicks.load(), kRestartPauseTicks);
    model.PollNotifyAfterRestart = 1;
    // The new firmware starts with a configuration of its own.
    withModule([](ModuleView m) {
        m.sntp.tzOffset = 0;
        PutFieldText(m.sntp.ntpServer, "factory");
        m.wdr.linkLossTime = 1;
        m.wdr.aoLinkLoss[3] = 0.0f;
        m.calibrate.tIns.t[2].max = 100.0f;
        m.calibrate.aIns.a[1].lowValue = 0.0f;
        std::memset(m.avsnc.comment, 0, sizeof m.avsnc.comment);
        m.avsnc.fwMajor = 3;
        m.avsnc.fwMinor = 0;
        m.ethernet.ip[3] = 99;
    });

    // Nothing happens before the pause is over; then the identity comes first.
    main.clear();
    ticks(kRestartPauseTicks - 1);
    worker.runTurn();
    EXPECT_TRUE(main.notifies().empty());
    EXPECT_EQ(pollUntilPageIsTold(USB_PollAfterRestart), kAfterRestart);
    EXPECT_EQ(model.FirmwareVersion.load(), 0x0300);
    takeExchangeBuffers();
    const EthernetBlock ethernetAfterRestart = model.ethernet;
    EXPECT_EQ(ethernetAfterRestart.ip[3], 99);

    // Restore: the saved records back into the current ones, then write-all.
    model.sntp = saved.sntp;
    model.wdr = saved.wdr;
    model.calibrate = saved.calibrate;
    std::memcpy(model.avsnc.comment, saved.comment, sizeof saved.comment);
    model.PollNotifyAfterRestore = 1;
    prompts.expect(kMsgWriteAllDone, PromptAnswer::Ok);
    main.clear();
    request(USB_WriteAll);
    worker.runTurn();
    EXPECT_EQ(main.notifies(), (std::vector<Notify>{{USB_WriteAll, 0}, {USB_WriteAll, 1}}));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].mainPostsBefore, 2u) << "the message comes after phase 1";

    // Read back, then 200.
    EXPECT_EQ(pollUntilPageIsTold(USB_PollAfterRestore), kAfterRestore);
    EXPECT_EQ(model.PollNotifyBeforeUpdate.load(), 0);
    EXPECT_EQ(model.PollNotifyAfterRestart.load(), 0);
    EXPECT_EQ(model.PollNotifyAfterRestore.load(), 0);
    {
        std::lock_guard<std::mutex> lock(model.ExchangeLock);
        const ExchangeBuffers& x = model.exchange;
        EXPECT_TRUE(SameBytes(x.sntp, saved.sntp));
        EXPECT_TRUE(SameBytes(x.wdr, saved.wdr));
        EXPECT_TRUE(SameBytes(x.calibrate.tIns, saved.calibrate.tIns));
        EXPECT_TRUE(SameBytes(x.calibrate.aIns, saved.calibrate.aIns));
        EXPECT_EQ(std::memcmp(x.avsnc.comment, saved.comment, sizeof saved.comment), 0);
        EXPECT_TRUE(SameBytes(x.ethernet, ethernetAfterRestart)) << "Ethernet goes out as read after the restart";
    }
    // The module itself holds the restored records.
    withModule([&](ModuleView m) {
        EXPECT_TRUE(SameBytes(m.sntp, saved.sntp));
        EXPECT_TRUE(SameBytes(m.wdr, saved.wdr));
        EXPECT_TRUE(SameBytes(m.calibrate.tIns, saved.calibrate.tIns));
        EXPECT_TRUE(SameBytes(m.calibrate.aIns, saved.calibrate.aIns));
        EXPECT_EQ(std::memcmp(m.avsnc.comment, saved.comment, sizeof saved.comment), 0);
    });
    if (simulated()) {
        EXPECT_EQ(emulator.receivedCount(), wireBefore) << "no device I/O in simulation mode";
        EXPECT_FALSE(emulator.isOpen());
        EXPECT_EQ(emulator.eraseCount(), 0);
        EXPECT_EQ(emulator.finishCount(), 0);
    } else {
        EXPECT_EQ(emulator.eraseCount(), 1);
        EXPECT_EQ(emulator.finishCount(), 1);
        EXPECT_EQ(emulator.strayBlocks(), 0);
        EXPECT_TRUE(emulator.flash() == image);
        EXPECT_TRUE(worker.deviceOpen());
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, RestoreFlowTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Simulated" : "Module"; });

}  // namespace
}  // namespace rkv::test
