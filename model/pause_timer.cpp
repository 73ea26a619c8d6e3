#include "model/pause_timer.h"

#include <QMetaObject>
#include <algorithm>
#include <chrono>

namespace rkv {

PauseTimer::PauseTimer(DeviceModel& model, QObject* parent) : QObject(parent), model_(model) {
    timer_.setSingleShot(true);
    // A coarse timer may fire up to 5 % early, which would cost a second
    // wake-up for the rest of the pause.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { count(); });
}

PauseTimer::~PauseTimer() { stop(); }

void PauseTimer::start() {
    if (running_) return;
    running_ = true;
    model_.setPauseListener(this);
    count();
}

void PauseTimer::stop() {
    if (!running_) return;
    running_ = false;
    // After this no worker thread calls pauseStored any more; a count still
    // queued finds the timer stopped, and is dropped with this object.
    model_.setPauseListener(nullptr);
    timer_.stop();
}

void PauseTimer::count() {
    if (!running_) return;
    ++wakeUps_;
    const auto now = DeviceModel::PauseClock::now();
    const std::optional<DeviceModel::PauseClock::time_point> end = model_.countPause(now);
    if (!end) {
        timer_.stop();
        const DeviceModel::PauseRecord last = model_.lastPause();
        const bool known = !ended_.empty() && ended_.back().stored == last.stored;
        if (last.ended && *last.ended == now && !known && ended_.size() < 16) ended_.push_back(last);
        return;
    }
    // Rounded up: the wake-up never comes before the tick that ends the pause.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*end - now);
    timer_.start(std::max<std::chrono::milliseconds>(wait, std::chrono::milliseconds(1)));
}

void PauseTimer::pauseStored() {
    if (queued_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            queued_.store(false);
            count();
        },
        Qt::QueuedConnection);
}

}  // namespace rkv
