#include "tools/emulator/moving_inputs.h"

#include <chrono>
#include <algorithm>
#include <cmath>

#include "model/module_identity.h"

namespace rkv {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A well-mixed 32-bit hash of two numbers (for noise and events that repeat
// exactly on every run).
uint32_t Mix(uint32_t a, uint32_t b) {
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u + (a << 6) + (a >> 2));
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

// Noise in [-1, 1] for a channel at a moment.
double Noise(int channel, double seconds) {
    const auto tick = static_cast<uint32_t>(static_cast<int64_t>(seconds * 10.0));
    return static_cast<double>(Mix(static_cast<uint32_t>(channel) + 100u, tick) % 2001u) / 1000.0 - 1.0;
}

double Wave(int channel, double seconds, double periodBase) {
    const double period = periodBase * (1.0 + 0.37 * channel);
    const double phase = 0.9 * channel;
    return std::sin(2 * kPi * seconds / period + phase) + 0.3 * std::sin(2 * kPi * seconds / (period * 0.23) + phase);
}

}  // namespace

void MovingInputs::setClockStart(uint32_t date, uint32_t time) {
    date_ = date;
    time_ = time;
}

bool MovingInputs::Broken(int channel, double seconds) {
    if (seconds < 0) return false;
    const auto slot = static_cast<uint32_t>(seconds / kBreakSlot);
    // About one slot in 45 per channel: a break every six minutes or so.
    return Mix(static_cast<uint32_t>(channel) + 1u, slot) % 45u == 0;
}

void MovingInputs::apply(StatusBlock& s, double seconds) const {
    s.faultBits = 0;
    for (int c = 0; c < 10; ++c) {
        double v;
        if (c < 4)  // temperatures around 20..50 °C
            v = 20.0 + 9.0 * c + 4.0 * Wave(c, seconds, 90.0) + 0.05 * Noise(c, seconds);
        else  // scaled analog inputs around 20..80 of 0..100
            v = 50.0 + 25.0 * Wave(c, seconds, 150.0) + 0.2 * Noise(c, seconds);
        s.values[c] = static_cast<float>(v);
        s.adcCodes[c] = static_cast<uint32_t>(std::lround(std::max(0.0, v) * 100.0));
        if (Broken(c, seconds)) {
            s.faultBits = static_cast<uint16_t>(s.faultBits | (1u << c));
            s.adcCodes[c] = 0xFFFFFFu;
        }
    }
    for (int n = 0; n < 4; ++n) {
        const double volts = std::clamp(5.0 + 4.0 * Wave(10 + n, seconds, 240.0), 0.0, 10.0);
        s.aoVolts[n] = static_cast<float>(volts);
        s.dacCodes[n] = static_cast<uint16_t>(std::lround(volts * 409.5));
    }
    s.batteryVolts = static_cast<float>(3.05 - seconds * 1e-6 + 0.01 * Noise(20, seconds));
    uint16_t di = 0;
    for (int n = 0; n < 6; ++n) {
        // Each input keeps its state for a slot of 5..15 s, closed in about a third of them.
        const auto slot = static_cast<uint32_t>(seconds / (5.0 + 2.0 * n));
        if (Mix(static_cast<uint32_t>(n) + 40u, slot) % 3u == 0) di = static_cast<uint16_t>(di | (1u << n));
    }
    s.diStates = di;

    // The clock: the start plus the whole seconds gone.
    using namespace std::chrono;
    const ModuleClock clock = UnpackModuleClock(date_, time_);
    const year_month_day start{year{static_cast<int>(clock.year)}, month{clock.month}, day{clock.day}};
    const auto startSeconds = static_cast<int64_t>(clock.hour) * 3600 + clock.minute * 60 + clock.second;
    const int64_t total = startSeconds + static_cast<int64_t>(std::floor(std::max(0.0, seconds)));
    const sys_days d = (start.ok() ? sys_days(start) : sys_days(year{2026} / 1 / 1)) + days(total / 86400);
    const year_month_day now{d};
    const int64_t inDay = total % 86400;
    s.date = static_cast<uint32_t>(static_cast<unsigned>(now.day())) |
             (static_cast<uint32_t>(static_cast<unsigned>(now.month())) << 8) |
             (static_cast<uint32_t>(static_cast<int>(now.year())) << 16);
    s.time = static_cast<uint32_t>(inDay % 60) | (static_cast<uint32_t>((inDay / 60) % 60) << 8) |
             (static_cast<uint32_t>(inDay / 3600) << 16);
}

}  // namespace rkv
