// The link's hard cases: a device refused by the identity check receives
// nothing more, short answers fail a read, reports that cannot be handed
// over fail the exchange, slow flash acknowledgements, a stop during a wait.
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "tests/worker/worker_fixture.h"
#include "tools/emulator/forwarding_transport.h"

namespace rkv::test {
namespace {

using namespace std::chrono_literals;
using LinkTest = WorkerFixture;

// Every report the host sent is the identity query.
bool OnlyIdentityQueries(const std::vector<std::pair<int, int>>& heads) {
    for (const auto& h : heads)
        if (h != std::pair<int, int>{0x21, USB_ReadSoftwareCode}) return false;
    return true;
}

TEST_F(LinkTest, RefusedDeviceReceivesNoWaitingRequest) {
    emulator.setIdentity(1, 0x55, 0x0201);
    startUp();
    prompts.expect(kMsgWrongDevice, PromptAnswer::Ok);
    request(USB_SetAOut1);  // waits while the identity query runs
    step();
    EXPECT_EQ(wireHeads(), (std::vector<std::pair<int, int>>{{0x21, USB_ReadSoftwareCode}}));
    EXPECT_EQ(model.UsbRequestedCommand.load(), 0) << "the waiting request is dropped";
    EXPECT_EQ(main.notifies(), (std::vector<Notify>{{USB_ReadSoftwareCode, 0}, {USB_Error, USB_SetAOut1}}));
    EXPECT_EQ(model.SoftwareCode.load(), 0);

    // Idle: the scheduled turns send nothing.
    steps(20);
    EXPECT_EQ(emulator.receivedCount(), 1u);
}

TEST_F(LinkTest, RequestToRefusedDeviceFailsAndTheLinkStartsAgainWithTheIdentity) {
    emulator.setIdentity(1, 0x55, 0x0201);
    model.FirmwarePageWindow = &page;
    startUp();
    prompts.expect(kMsgWrongDevice, PromptAnswer::Ok);
    step();
    main.clear();

    for (int32_t code : {USB_WriteTIns, USB_EraseFlash}) {
        request(code);
        worker.runTurn();
        EXPECT_EQ(main.notifies(), (std::vector<Notify>{{USB_Error, code}})) << code;
        EXPECT_FALSE(worker.deviceOpen());
        EXPECT_EQ(worker.currentCommand(), USB_ReadSoftwareCode);
        // Reopened: the identity is asked again, and refused again.
        prompts.expect(kMsgWrongDevice, PromptAnswer::Ok);
        step();
        main.clear();
    }
    EXPECT_EQ(page.notifies(), (std::vector<Notify>{{USB_EraseFlash, 0}}));
    EXPECT_TRUE(OnlyIdentityQueries(wireHeads()));
    EXPECT_EQ(emulator.receivedCount(), 3u);
    EXPECT_EQ(emulator.eraseCount(), 0);
}

TEST_F(LinkTest, ModuleBehindTheSameIdentityIsServedAfterTheForeignDevice) {
    emulator.setIdentity(1, 0x55, 0x0201);
    startUp();
    prompts.expect(kMsgWrongDevice, PromptAnswer::Ok);
    step();
    emulator.setIdentity(1, 0x8A, 0x0201);  // the module replaces it
    request(USB_ReadStatus);
    worker.runTurn();
    main.clear();
    steps(3);
    EXPECT_EQ(main.started(), (std::vector<int>{USB_ReadSoftwareCode, USB_ReadStatus, USB_ReadAVSNC}));
    EXPECT_EQ(model.SoftwareCode.load(), 0x8A01);
}

// Answers cut to 0..4 bytes: a status read fails, its buffer keeps what it
// held and its validity is not set; a cut identity answer fails as a read
// (no wrong-device message).
class ShortAnswerTest : public WorkerFixture, public ::testing::WithParamInterface<int> {};

TEST_P(ShortAnswerTest, ShortStatusAnswerFailsTheRead) {
    startAndPoll();
    worker.protocol().setAnswerWaitSlices(3);
    StatusBlock before{};
    std::memcpy(&before, &model.exchange.status, sizeof before);
    {
        auto lk = emulator.lock();
        std::memset(&emulator.records().status, 0x3C, sizeof(StatusBlock));
    }
    emulator.setAnswerLength(GetParam());
    main.clear();
    step();
    EXPECT_EQ(main.notifies(), (std::vector<Notify>{{USB_ReadStatus, 0}, {USB_Error, USB_ReadStatus}}));
    EXPECT_TRUE(SameBytes(model.exchange.status, before));
    EXPECT_FALSE(worker.deviceOpen());
}

TEST_P(ShortAnswerTest, ShortIdentityAnswerFailsTheRead) {
    startUp();
    worker.protocol().setAnswerWaitSlices(3);
    emulator.setAnswerLength(GetParam() * 2 + 1);  // 1, 3, 5, 7, 9 bytes
    step();
    EXPECT_EQ(main.notifies(), (std::vector<Notify>{{USB_ReadSoftwareCode, 0}, {USB_Error, USB_ReadSoftwareCode}}));
    EXPECT_EQ(model.SoftwareCode.load(), 0);
    EXPECT_EQ(worker.currentCommand(), USB_ReadSoftwareCode);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ShortAnswerTest, ::testing::Values(0, 1, 2, 3, 4));

// The module has gone: the report cannot be handed over. The commands that
// await no answer fail instead of succeeding.
class HandOverTest : public WorkerFixture, public ::testing::WithParamInterface<int32_t> {};

TEST_P(HandOverTest, UnacknowledgedCommandToAGoneModuleFails) {
    const int32_t code = GetParam();
    startAndPoll();
    model.FirmwarePageWindow = &page;
    emulator.setPresent(false);
    main.clear();
    request(code);
    worker.runTurn();
    EXPECT_EQ(main.notifies(), (std::vector<Notify>{{code, 0}, {USB_Error, code}}));
    EXPECT_TRUE(page.notifies().empty()) << "the update is not reported as ended";
    EXPECT_EQ(worker.currentCommand(), USB_ReadSoftwareCode);
    EXPECT_EQ(model.UsbPauseTicks.load(), kReopenPauseTicks);
}

INSTANTIATE_TEST_SUITE_P(Commands, HandOverTest, ::testing::Values(USB_Reboot, USB_FinishUpdate));

TEST_F(LinkTest, WriteAllOutwaitsSlowRecordWrites) {
    startAndPoll();
    worker.protocol().setAnswerWaitSlices(3);
    worker.protocol().setFlashAckWaitSlices(6);
    emulator.setAckAfterEmptyReads(USB_WriteAppointments, 4);  // each of its seven chunks
    prompts.expect(kMsgWriteAllDone, PromptAnswer::Ok);
    main.clear();
    request(USB_WriteAll);
    worker.runTurn();
    EXPECT_EQ(main.count({USB_WriteAll, 1}), 1u);
    EXPECT_EQ(main.count({USB_Error, USB_WriteAll}), 0u);
}

// The emulator behind a transport that asks the worker to stop once a
// number of waits have found nothing, as closing the window would.
class StopAfterWaits final : public ForwardingTransport {
public:
    StopAfterWaits(ModuleEmulator& inner, DeviceModel& model) : ForwardingTransport(inner), model_(model) {}
    int stopAfter = -1;
    int emptyAfterStop = 0;
    int readTimeout(uint8_t* d, size_t n, int ms) override {
        const bool stopped = model_.UsbStopRequest.load();
        const int got = inner_.readTimeout(d, n, ms);
        if (got == 0 && ms > 0) {
            if (stopped) ++emptyAfterStop;
            if (--stopAfter == 0) model_.UsbStopRequest.store(true);
        }
        return got;
    }

private:
    DeviceModel& model_;
};

struct StopCase {
    const char* name;
    int32_t code;
};

class StopDuringWaitTest : public WorkerFixture, public ::testing::WithParamInterface<StopCase> {
protected:
    StopDuringWaitTest() { stoppable.setSpinHook([this] { Tick(model); }); }
    StopAfterWaits transport{emulator, model};
    UsbWorker stoppable{model, transport, prompts};
};

TEST_P(StopDuringWaitTest, StopAbandonsTheExchangeAtTheNextSlice) {
    const int32_t code = GetParam().code;
    model.FirmwarePageWindow = &page;
    ASSERT_EQ(stoppable.startup(), 1);
    while (model.UsbPauseTicks.load() != 0) Tick(model);
    stoppable.runTurn();  // identity
    ASSERT_EQ(model.SoftwareCode.load(), 0x8101);
    emulator.setSilent(true);
    transport.stopAfter = 5;
    main.clear();
    request(code);
    stoppable.runTurn();
    EXPECT_EQ(transport.emptyAfterStop, 0) << "no wait after the stop request";
    EXPECT_EQ(main.notifies(), (std::vector<Notify>{{code, 0}})) << "nothing reported: the program is ending";
    EXPECT_TRUE(page.notifies().empty());
    EXPECT_TRUE(stoppable.loopShouldEnd());
    stoppable.finish();
    EXPECT_FALSE(model.UsbStopRequest.load());
}

INSTANTIATE_TEST_SUITE_P(Commands, StopDuringWaitTest,
                         ::testing::Values(StopCase{"SilentErase", USB_EraseFlash},
                                           StopCase{"SilentStatusRead", USB_ReadStatus},
                                           StopCase{"SilentBlockWrite", USB_WriteBlock},
                                           StopCase{"SilentCalibration", USB_CalibrateChannel}),
                         [](const ::testing::TestParamInfo<StopCase>& p) { return std::string(p.param.name); });

// On the worker's own thread with waits that last their full 100 ms: the
// stop, asked for while a silent erase is awaited, ends the thread after at
// most the one slice that was running (counted, not timed).
TEST_F(LinkTest, StopDuringSilentEraseOnTheThreadWaitsAtMostOneSlice) {
    worker.setSpinHook(nullptr);
    std::atomic<bool> ticking{true};
    std::thread ticker([&] {
        while (ticking.load()) {
            Tick(model);
            std::this_thread::sleep_for(1ms);
        }
    });
    emulator.setRealTimeWaits(true);
    emulator.setAckAfterEmptyReads(USB_EraseFlash, kEraseWaitSlices + 1);  // never in time
    ASSERT_TRUE(worker.start());
    while (model.SoftwareCode.load() == 0) std::this_thread::sleep_for(1ms);
    request(USB_EraseFlash);
    // At least one 100 ms wait for the acknowledgement has passed.
    while (emulator.emptyReads() == 0) std::this_thread::sleep_for(1ms);
    const int waitsAtStop = emulator.emptyReads();
    EXPECT_TRUE(worker.stop());
    EXPECT_LE(emulator.emptyReads() - waitsAtStop, 1);
    EXPECT_EQ(worker.threadResult(), 1);
    ticking.store(false);
    ticker.join();
}

}  // namespace
}  // namespace rkv::test
