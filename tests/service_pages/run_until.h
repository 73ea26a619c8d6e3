// Runs the event loop of a window test until a condition holds, woken by
// every posted event and by timer 1 rather than polling with sleeps, so a
// whole firmware update runs at the worker's pace.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>

namespace rkv::test {

// The limit only keeps a broken build from hanging; callers assert on the
// result, never on the time taken.
template <typename Done>
bool RunUntil(Done done, std::chrono::seconds limit = std::chrono::seconds(300)) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > std::chrono::duration_cast<std::chrono::milliseconds>(limit).count()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

}  // namespace rkv::test
