// Helpers for the tests that run the window with the real exchange worker:
// a record of the notifications as the window receives them, the first
// complete poll, and a check that timer 1 no longer counts the pause down.
#pragma once

#include <QObject>
#include <QTimer>
#include <vector>

#include "model/commands.h"
#include "tests/ui/ui_fixture.h"
#include "ui/main/notification_sink.h"

namespace rkv::test {

struct SeenNotify {
    int code;
    int lParam;
    bool operator==(const SeenNotify&) const = default;
};

// Sees every worker notification before the window handles it.
class NotifyRecorder final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == ui::UsbNotifyEvent::kType) {
            const auto* notify = static_cast<ui::UsbNotifyEvent*>(event);
            seen.push_back({notify->code(), notify->lParam()});
        }
        return QObject::eventFilter(watched, event);
    }
    // Finished commands of `code` from position `from` on.
    int finished(int code, size_t from = 0) const {
        int n = 0;
        for (size_t i = from; i < seen.size(); ++i) n += seen[i].code == code && seen[i].lParam != 0 ? 1 : 0;
        return n;
    }
    // Finished reads other than the status read, in order, from `from` on.
    std::vector<int> recordReads(size_t from = 0) const {
        std::vector<int> codes;
        for (size_t i = from; i < seen.size(); ++i)
            if (seen[i].lParam != 0 && seen[i].code != USB_ReadStatus && seen[i].code != USB_Error)
                codes.push_back(seen[i].code);
        return codes;
    }

    std::vector<SeenNotify> seen;
};

// After start-up or a reset the worker reads identity, then status and one
// record at a time: 14 good answers make the first complete poll.
inline constexpr int kFirstCompletePoll = 14;

inline bool PollComplete(const DeviceModel& model, const ui::CRKV210Dlg& dialog) {
    return model.AvsncValid.load() && model.TInsValid.load() && model.AInsValid.load() &&
           model.EthernetValid.load() && model.WdrValid.load() && model.AppointmentsValid.load() &&
           model.SntpValid.load() && dialog.GoodAnswerCount() >= kFirstCompletePoll;
}

// Stores a pause as the worker does, runs a 10 ms timer of its own for
// `ticks` ticks and tells whether the pause stayed where it was put
// meanwhile: with timer 1 running it would have been counted down by about
// as many ticks.
inline bool PauseHeldFor(DeviceModel& model, int ticks = 20) {
    const int32_t pause = ticks + 10;
    model.storePause(pause);
    int fired = 0;
    QTimer reference;
    reference.setTimerType(Qt::PreciseTimer);
    reference.setInterval(10);
    QObject::connect(&reference, &QTimer::timeout, [&] { ++fired; });
    reference.start();
    const bool ran = PumpUntil([&] { return fired >= ticks; });
    reference.stop();
    return ran && model.UsbPauseTicks.load() == pause;
}

}  // namespace rkv::test
