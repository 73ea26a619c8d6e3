// Timer 1 of the main window without a periodic tick: it sleeps while no
// pause runs, and while one runs it wakes once, when the pause would end.
// The worker's store of a pause wakes it (a queued call to the thread the
// timer lives on), so it can arm itself for the new pause.
#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <vector>

#include "model/device_model.h"

namespace rkv {

class PauseTimer final : public QObject, public PauseListener {
public:
    explicit PauseTimer(DeviceModel& model, QObject* parent = nullptr);
    ~PauseTimer() override;
    PauseTimer(const PauseTimer&) = delete;
    PauseTimer& operator=(const PauseTimer&) = delete;

    // Starts counting the model's pauses (a pause already stored included).
    void start();
    // Stops counting: a pause stored afterwards stays where it is.
    void stop();
    bool running() const { return running_; }
    // Whether a wake-up is set, i.e. a pause is being counted.
    bool armed() const { return timer_.isActive(); }
    // Counts the ticks passed and sets the wake-up for the end of the pause
    // that still runs (none when no pause runs). On the timer's thread.
    void count();
    // How many times the timer has woken its thread to count (the wake-ups
    // for stored pauses included).
    int wakeUps() const { return wakeUps_; }
    // The first pauses this timer counted to their end (at most 16), each
    // with when it was stored and when it ended on the pause clock.
    const std::vector<DeviceModel::PauseRecord>& endedPauses() const { return ended_; }

    // PauseListener: any thread.
    void pauseStored() override;

private:
    DeviceModel& model_;
    QTimer timer_;
    bool running_ = false;
    int wakeUps_ = 0;
    std::vector<DeviceModel::PauseRecord> ended_;
    // A count is already queued: stores in a burst wake the thread once.
    std::atomic<bool> queued_{false};
};

}  // namespace rkv
