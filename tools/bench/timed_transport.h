// A transport between the exchange worker and the module emulator for the
// benchmarks: it measures how long the worker waits for answers and can hold
// each answer until a fixed delay after the report it answers.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "tools/emulator/forwarding_transport.h"

namespace rkv {

// Stands between the worker and the emulator: measures how long the worker
// waits for answers, and can itself hold each answer until `delay` after the
// report it answers, ending the wait with a short spin so that the answer
// comes on time rather than one timer overshoot late.
class TimedTransport final : public ForwardingTransport {
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::microseconds kSpin{200};

public:
    TimedTransport(HidTransport& inner, std::chrono::microseconds punctualDelay)
        : ForwardingTransport(inner), delay_(punctualDelay) {}
    int write(const uint8_t* data, size_t length) override {
        lastWrite_ = Clock::now();
        return inner_.write(data, length);
    }
    int readTimeout(uint8_t* data, size_t length, int milliseconds) override {
        if (milliseconds == 0) return inner_.readTimeout(data, length, 0);  // draining
        const auto start = Clock::now();
        if (delay_.count() > 0) {
            const auto due = lastWrite_ + delay_;
            if (due - kSpin > start) std::this_thread::sleep_until(due - kSpin);
            while (Clock::now() < due) {
            }
        }
        const int result = inner_.readTimeout(data, length, milliseconds);
        waitedNs_ += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
        return result;
    }
    std::chrono::nanoseconds waited() const { return std::chrono::nanoseconds(waitedNs_.load()); }
    void resetWaited() { waitedNs_ = 0; }

private:
    std::chrono::microseconds delay_;
    Clock::time_point lastWrite_{};
    std::atomic<int64_t> waitedNs_{0};
};

}  // namespace rkv
