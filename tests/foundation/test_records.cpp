#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "app/command_line.h"
#include "model/device_model.h"
#include "model/text.h"

namespace rkv {
namespace {

template <size_t N>
void PutText(char (&field)[N], const char* text, size_t length) {
    std::memcpy(field, text, length);
}

TEST(Defaults, SimulatedModuleAsAtStartUp) {
    DeviceModel m;
    m.calibrate.tIns.t[0].min = 99.0f;
    m.SoftwareCode = 0x8101;
    ApplyDefaults(m);
    const SimulatedModule& s = m.simulated;

    EXPECT_EQ(m.SoftwareCode.load(), 0);
    EXPECT_EQ(m.ConfigPath, QStringLiteral("RKV210.cfg"));
    EXPECT_EQ(m.StendMode, 0);
    EXPECT_EQ(m.FirmwarePageWindow.load(), nullptr);
    EXPECT_EQ(m.StendPage.load(), nullptr);
    const CalibrateBlock zero{};
    EXPECT_EQ(std::memcmp(&m.calibrate, &zero, sizeof zero), 0);
    const EthernetBlock zeroEth{};
    EXPECT_EQ(std::memcmp(&m.ConfigEthernet, &zeroEth, sizeof zeroEth), 0);

    EXPECT_EQ(s.SoftwareCode, 0x8100);
    EXPECT_EQ(s.avsnc.fwMajor, 3);
    EXPECT_EQ(s.avsnc.fwMinor, 0);
    EXPECT_EQ(s.avsnc.serialYear, 21);
    EXPECT_EQ(s.avsnc.serialMonth, 1);
    EXPECT_EQ(s.avsnc.serialNumber, 1);
    // The simulated module keeps Ethernet byte 19 and its Modbus address in the identity record.
    EXPECT_EQ(s.avsnc.spare6, 0xF1);
    EXPECT_EQ(s.avsnc.spare7, 0x30);
    EXPECT_EQ(FieldBytes(s.avsnc.name, 16), QByteArray("RKV210"));
    EXPECT_EQ(FieldBytes(s.avsnc.comment, 48), QByteArray("User comment"));
    for (const TInParams& t : s.calibrate.tIns.t) {
        EXPECT_EQ(t.sensorType, 0);
        EXPECT_FLOAT_EQ(t.min, -70.0f);
        EXPECT_FLOAT_EQ(t.max, 200.0f);
        EXPECT_FLOAT_EQ(t.correction, 0.0f);
    }
    for (const AInParams& a : s.calibrate.aIns.a) {
        EXPECT_EQ(a.mode, 2);
        EXPECT_FLOAT_EQ(a.lowValue, 0.0f);
        EXPECT_FLOAT_EQ(a.highValue, 10.0f);
        EXPECT_FLOAT_EQ(a.min, -1.0f);
        EXPECT_FLOAT_EQ(a.max, 14.0f);
    }
    const uint8_t ip[4] = {192, 168, 1, 235}, mask[4] = {255, 255, 255, 0}, gw[4] = {192, 168, 1, 1};
    EXPECT_EQ(std::memcmp(s.ethernet.ip, ip, 4), 0);
    EXPECT_EQ(std::memcmp(s.ethernet.mask, mask, 4), 0);
    EXPECT_EQ(std::memcmp(s.ethernet.gateway, gw, 4), 0);
    EXPECT_EQ(std::memcmp(s.ethernet.dns, gw, 4), 0);
    EXPECT_EQ(s.ethernet.dhcp, 0);
    EXPECT_EQ(s.ethernet.rtuSettings, 0);
    EXPECT_EQ(s.ethernet.bacnetPort, 47808u);
    EXPECT_EQ(s.ethernet.bacnetPassword[0], 0);
    EXPECT_EQ(s.sntp.autoTime, 0);
    const QByteArray server = FieldBytes(s.sntp.ntpServer, 24);
    EXPECT_FALSE(server.isEmpty());
    EXPECT_LE(server.size(), 23);
    EXPECT_EQ(s.sntp.tzOffset, 10800);
    EXPECT_EQ(s.wdr.linkLossMask, 15);
    EXPECT_EQ(s.wdr.linkCheckMode, 1);
    EXPECT_EQ(s.wdr.linkLossTime, 30);
    EXPECT_EQ(s.wdr.bacnetLinkLossTime, 60);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(s.wdr.aoStart[i], 0.0f);
        EXPECT_FLOAT_EQ(s.wdr.aoLinkLoss[i], 0.0f);
    }
    const StatusBlock zeroStatus{};
    EXPECT_EQ(std::memcmp(&s.status, &zeroStatus, sizeof zeroStatus), 0);
}

TEST(Defaults, CommandLineSetsServiceMode) {
    DeviceModel m;
    ApplyDefaults(m, StendModeFromArguments(QStringLiteral("/c")));
    EXPECT_EQ(m.StendMode, 1);
}

TEST(ResetLinkState, ClearsSixFlagsAndKeepsDescriptions) {
    DeviceModel m;
    for (auto* flag : {&m.TInsValid, &m.AInsValid, &m.EthernetValid, &m.AvsncValid, &m.SntpValid, &m.WdrValid,
                       &m.AppointmentsValid})
        *flag = true;
    m.FirmwareVersion = 0x0302;
    ResetLinkState(m);
    for (auto* flag : {&m.TInsValid, &m.AInsValid, &m.EthernetValid, &m.AvsncValid, &m.SntpValid, &m.WdrValid})
        EXPECT_FALSE(flag->load());
    EXPECT_TRUE(m.AppointmentsValid.load());
    EXPECT_EQ(m.FirmwareVersion.load(), 0x0100);
}

TEST(Accessors, InputPartsAreThePartsOfTheCalibrationRecord) {
    DeviceModel m;
    uint8_t answer[sizeof(CalibrateBlock)];
    for (size_t i = 0; i < sizeof answer; ++i) answer[i] = static_cast<uint8_t>(i * 13 + 1);
    std::memcpy(&m.calibrate, answer, sizeof answer);
    EXPECT_EQ(std::memcmp(&m.tIns(), answer, 96), 0);
    EXPECT_EQ(std::memcmp(&m.aIns(), answer + 96, 240), 0);
    EXPECT_EQ(std::memcmp(m.calibrate.aoCal, answer + 336, 20), 0);
    m.tIns().t[1].sensorType = 7;
    EXPECT_EQ(m.calibrate.tIns.t[1].sensorType, 7);
}

struct SensorNameCase {
    uint16_t type;
    const char* name;  // UTF-8
};

class SensorTypeName : public ::testing::TestWithParam<SensorNameCase> {};

TEST_P(SensorTypeName, NamesByValue) {
    DeviceModel m;
    m.tIns().t[2].sensorType = GetParam().type;
    EXPECT_EQ(DecodeCp1251(GetTSensorTypeName(m, 2)), QString::fromUtf8(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(Cases, SensorTypeName,
                         ::testing::Values(SensorNameCase{0, "Pt1000 (1,385)"}, SensorNameCase{1, "1000П (1,1391)"},
                                           SensorNameCase{13, "Дискр. вход DIN"}, SensorNameCase{15, "Pt100 (1,385)"},
                                           SensorNameCase{16, "???"}, SensorNameCase{65535, "???"}));

TEST(Accessors, SensorNameIsSingleByteText) {
    DeviceModel m;
    m.tIns().t[0].sensorType = 3;  // "500П (1,391)"
    EXPECT_EQ(GetTSensorTypeName(m, 0), QByteArray("500\xCF (1,391)"));
}

TEST(Accessors, AnalogModeNames) {
    const struct {
        uint16_t mode;
        const char* name;
    } cases[] = {{0, "0 - 10V"}, {1, "0 - 20mA"}, {2, "4 - 20mA"}, {3, "0 - 10V"}, {7, "0 - 10V"}};
    DeviceModel m;
    for (const auto& c : cases) {
        m.aIns().a[5].mode = c.mode;
        EXPECT_EQ(GetAiModeName(m, 5), QByteArray(c.name)) << "mode " << c.mode;
    }
}

TEST(Accessors, DescriptionsByGroupAndWidth) {
    DeviceModel m;
    PutText(m.appointments.text[0], "T1 text", 8);
    PutText(m.appointments.text[5], "AI2 text", 9);
    PutText(m.appointments.text[13], "AO4", 4);
    // DI6 fills its 20 bytes with no NUL; the last entry must not run past the record.
    PutText(m.appointments.text[19], "\xC4\xE0\xF2\xF7\xE8\xEA 0123456789ABCD", 20);
    // DI1 without a NUL must not pick up DI2.
    PutText(m.appointments.text[14], "ABCDEFGHIJKLMNOPQRST", 20);
    PutText(m.appointments.text[15], "next", 5);
    EXPECT_EQ(GetTDescription(m, 0), QStringLiteral("T1 text"));
    EXPECT_EQ(GetAiDescription(m, 1), QStringLiteral("AI2 text"));
    EXPECT_EQ(GetAoDescription(m, 3), QStringLiteral("AO4"));
    EXPECT_EQ(GetDiDescription(m, 0), QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
    EXPECT_EQ(GetDiDescription(m, 1), QStringLiteral("next"));
    EXPECT_EQ(GetDiDescription(m, 5), QStringLiteral("Датчик 0123456789ABC"));
    EXPECT_EQ(GetTDescription(m, 3), QString());
}

TEST(Requests, LaterRequestReplacesOneNotTaken) {
    DeviceModel m;
    m.requestCommand(USB_SetAOut1);
    m.requestCommand(USB_WriteTIns);
    EXPECT_EQ(m.UsbRequestedCommand.exchange(0), USB_WriteTIns);
    // The worker's wait returns at once when a request is pending.
    m.requestCommand(USB_ReadStatus);
    m.waitForWork(std::chrono::hours(1));
    EXPECT_EQ(m.UsbRequestedCommand.load(), USB_ReadStatus);
}

TEST(PauseTicks, TickLowersToZeroAndStops) {
    DeviceModel m;
    m.UsbPauseTicks = 2;
    m.tickPause();
    EXPECT_EQ(m.UsbPauseTicks.load(), 1);
    m.tickPause();
    m.tickPause();
    EXPECT_EQ(m.UsbPauseTicks.load(), 0);
    // A negative pause (never stored by the worker) is left as it is.
    m.UsbPauseTicks = -3;
    m.tickPause();
    EXPECT_EQ(m.UsbPauseTicks.load(), -3);
}

// The worker sleeps through a pause: the tick that ends it wakes the wait,
// the ticks before do not end it, and a wait for requests only is not ended
// by it. Each wait's bound is an hour, so a missing wake-up shows as a hang
// the test's own timeout reports, never as a pass.
TEST(PauseTicks, TickThatEndsThePauseWakesTheWorker) {
    DeviceModel m;
    m.UsbPauseTicks = 3;
    std::atomic<int> woken{0};
    std::atomic<bool> result{false};
    std::thread waiter([&] {
        result = m.waitForWork(std::chrono::hours(1), DeviceModel::WakeOn::RequestOrPauseEnd);
        woken = 1;
    });
    m.tickPause();
    m.tickPause();
    // Still one tick to go: the waiter has not been let through.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(woken.load(), 0);
    m.tickPause();
    waiter.join();
    EXPECT_TRUE(result.load());
    EXPECT_EQ(m.UsbPauseTicks.load(), 0);

    // With the pause over, a wait for the pause's end returns at once; a
    // wait for a request alone runs out.
    EXPECT_TRUE(m.waitForWork(std::chrono::hours(1), DeviceModel::WakeOn::PauseEnd));
    EXPECT_FALSE(m.waitForWork(std::chrono::milliseconds(1), DeviceModel::WakeOn::Request));
}

// Timer 1 without a periodic tick: the pause the worker stores is counted
// in whole ticks when the counting thread gets round to it, ends no earlier
// than its nominal length, and wakes the worker only when it has ended.
TEST(PauseTicks, CountingLowersByTheWholeTicksPassed) {
    using namespace std::chrono_literals;
    DeviceModel m;
    const auto t0 = DeviceModel::PauseClock::now();
    m.storePause(5, t0);
    const struct {
        std::chrono::milliseconds at;
        int32_t left;
    } steps[] = {{0ms, 5}, {9ms, 5}, {25ms, 3}, {29ms, 3}, {49ms, 1}};
    for (const auto& s : steps) {
        const auto end = m.countPause(t0 + s.at);
        EXPECT_EQ(m.UsbPauseTicks.load(), s.left) << s.at.count();
        ASSERT_TRUE(end.has_value()) << s.at.count();
        EXPECT_EQ(*end, t0 + 50ms) << "the end stays where the stored pause put it";
    }
    std::atomic<bool> woken{false};
    std::thread waiter([&] {
        m.waitForWork(std::chrono::hours(1), DeviceModel::WakeOn::PauseEnd);
        woken = true;
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(woken.load()) << "a pause with a tick left does not let the worker through";
    EXPECT_FALSE(m.countPause(t0 + 50ms).has_value());
    waiter.join();
    EXPECT_EQ(m.UsbPauseTicks.load(), 0);
    // Nothing more to count.
    EXPECT_FALSE(m.countPause(t0 + 1h).has_value());
    EXPECT_EQ(m.UsbPauseTicks.load(), 0);
}

TEST(PauseTicks, CountingLateEndsThePauseLateNotEarly) {
    using namespace std::chrono_literals;
    const struct {
        std::chrono::microseconds tick;
        int32_t pause;
        std::chrono::milliseconds countedAt;
        int32_t left;
    } cases[] = {
        {10ms, 50, 499ms, 1},  // one tick short of the end
        {10ms, 50, 500ms, 0},
        {10ms, 50, 3s, 0},  // the counting thread was busy: the pause ends when it comes
        {1ms, 5, 4ms, 1},   // the command line's tests shorten the tick
        {1ms, 5, 5ms, 0},
    };
    for (const auto& c : cases) {
        DeviceModel m;
        m.setPauseTick(c.tick);
        const auto t0 = DeviceModel::PauseClock::now();
        m.storePause(c.pause, t0);
        const auto end = m.countPause(t0 + c.countedAt);
        EXPECT_EQ(m.UsbPauseTicks.load(), c.left) << c.pause << " " << c.countedAt.count();
        EXPECT_EQ(end.has_value(), c.left > 0);
        // A new pause starts from its own store, whatever was counted before.
        m.storePause(3, t0 + 10s);
        EXPECT_EQ(m.countPause(t0 + 10s + 2 * c.tick).value(), t0 + 10s + 3 * c.tick);
        EXPECT_EQ(m.UsbPauseTicks.load(), 1);
    }
}

TEST(PauseTicks, OnlyAStoredPauseWakesTheListener) {
    struct Listener final : PauseListener {
        int stored = 0;
        void pauseStored() override { ++stored; }
    } listener;
    DeviceModel m;
    m.setPauseListener(&listener);
    m.storePause(50);
    EXPECT_EQ(listener.stored, 1);
    m.storePause(0);
    EXPECT_EQ(listener.stored, 1) << "no pause, nothing to count, nobody woken";
    m.setPauseListener(nullptr);
    m.storePause(20);
    EXPECT_EQ(listener.stored, 1);
    // A negative pause (never stored by the worker) is left as it is.
    m.UsbPauseTicks = -3;
    EXPECT_FALSE(m.countPause(DeviceModel::PauseClock::now()).has_value());
    EXPECT_EQ(m.UsbPauseTicks.load(), -3);
}

TEST(PauseTicks, StopEndsEveryWait) {
    for (const auto on : {DeviceModel::WakeOn::Request, DeviceModel::WakeOn::PauseEnd,
                          DeviceModel::WakeOn::RequestOrPauseEnd}) {
        DeviceModel m;
        m.UsbPauseTicks = 50;
        std::thread waiter([&] { EXPECT_TRUE(m.waitForWork(std::chrono::hours(1), on)); });
        m.requestStop();
        waiter.join();
    }
}

TEST(CommandNames, NamesAsShown) {
    EXPECT_STREQ(UsbCommandName(USB_ReadStatus), "USB_ReadStatus");
    EXPECT_STREQ(UsbCommandName(USB_Error), "USB_Error");
    EXPECT_STREQ(UsbCommandName(USB_WriteAll), "USB_WriteAll");
    EXPECT_EQ(UsbCommandName(2), nullptr);
}

}  // namespace
}  // namespace rkv
