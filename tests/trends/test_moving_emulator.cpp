// The emulator's moving inputs: slow waves, breaks that recover, DI that
// toggle, a running clock; the fixed values stay the default.
#include <gtest/gtest.h>

#include <cstring>

#include "tools/emulator/module_emulator.h"
#include "tools/emulator/moving_inputs.h"

namespace rkv {
namespace {

TEST(MovingInputs, ClockRunsFromItsStartAcrossMidnight) {
    MovingInputs m;
    m.setClockStart(31u | (12u << 8) | (2026u << 16), 58u | (59u << 8) | (23u << 16));  // 2026-12-31 23:59:58
    StatusBlock s{};
    m.apply(s, 0.4);
    EXPECT_EQ(s.time, 58u | (59u << 8) | (23u << 16));
    m.apply(s, 3.2);  // 00:00:01 on 2027-01-01
    EXPECT_EQ(s.date, 1u | (1u << 8) | (2027u << 16));
    EXPECT_EQ(s.time, 1u);
    m.apply(s, 3663.0);  // 01:01:01
    EXPECT_EQ(s.time, 1u | (1u << 8) | (1u << 16));
}

TEST(MovingInputs, ValuesMoveSlowlyAndRepeatForTheSameTime) {
    MovingInputs m;
    StatusBlock a{}, b{}, c{};
    m.apply(a, 100.0);
    m.apply(b, 100.0);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    m.apply(c, 100.5);
    for (int ch = 0; ch < 10; ++ch) {
        EXPECT_NE(a.values[ch], c.values[ch]) << ch;
        // Half a second later a value has moved a little, not jumped.
        EXPECT_LT(std::abs(a.values[ch] - c.values[ch]), 2.0f) << ch;
    }
    // Over ten minutes each input sweeps a range of several units.
    for (int ch = 0; ch < 10; ++ch) {
        float lo = 1e9f, hi = -1e9f;
        for (int t = 0; t < 600; t += 2) {
            StatusBlock s{};
            m.apply(s, t);
            lo = std::min(lo, s.values[ch]);
            hi = std::max(hi, s.values[ch]);
        }
        EXPECT_GT(hi - lo, 3.0f) << ch;
    }
}

TEST(MovingInputs, SensorsBreakNowAndThenAndRecover) {
    MovingInputs m;
    for (int ch = 0; ch < 10; ++ch) {
        int broken = 0, recoveries = 0;
        bool was = false;
        const int reads = 2 * 3 * 3600;  // three hours at two reads a second
        for (int i = 0; i < reads; ++i) {
            StatusBlock s{};
            m.apply(s, i * 0.5);
            const bool now = ((s.faultBits >> ch) & 1) != 0;
            broken += now ? 1 : 0;
            recoveries += was && !now ? 1 : 0;
            was = now;
        }
        EXPECT_GE(recoveries, 2) << ch;
        EXPECT_LT(broken, reads / 10) << ch;  // occasional
    }
}

TEST(MovingInputs, DiscreteInputsToggle) {
    MovingInputs m;
    for (int n = 0; n < 6; ++n) {
        int changes = 0;
        StatusBlock s{};
        m.apply(s, 0);
        uint16_t last = s.diStates;
        for (int i = 1; i < 240; ++i) {  // two minutes
            m.apply(s, i * 0.5);
            changes += ((s.diStates ^ last) >> n) & 1;
            last = s.diStates;
        }
        EXPECT_GE(changes, 2) << n;
    }
}

TEST(ModuleEmulator, InputsStayFixedUnlessToldToMove) {
    ModuleEmulator e;
    EXPECT_FALSE(e.moving());
    e.setMoving(true);
    EXPECT_TRUE(e.moving());
    e.setMoving(false);
    EXPECT_FALSE(e.moving());
}

}  // namespace
}  // namespace rkv
