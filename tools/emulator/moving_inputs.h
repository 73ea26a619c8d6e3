// Inputs that move, for an emulated module worth watching: each T and AI
// input a slow wave of its own with a little noise, an occasional sensor
// break of a few seconds and its recovery, the DI toggling now and then, the
// outputs drifting, the battery a little noisy and the clock running. Given
// the time since the start, the values are the same on every run.
#pragma once

#include <cstdint>

#include "model/records.h"

namespace rkv {

class MovingInputs {
public:
    // The clock starts at this date and time (fields as in the status record).
    void setClockStart(uint32_t date, uint32_t time);
    // The status of the inputs, outputs, battery and clock `seconds` after the start.
    void apply(StatusBlock& status, double seconds) const;

    // Whether channel c (0..9, T1-T4 then AI1-AI6) is broken at `seconds`.
    static bool Broken(int channel, double seconds);
    // Seconds of one break slot; a channel breaks for a whole slot.
    static constexpr double kBreakSlot = 8.0;

private:
    uint32_t date_ = 1u | (1u << 8) | (2026u << 16);
    uint32_t time_ = 0;
};

}  // namespace rkv
