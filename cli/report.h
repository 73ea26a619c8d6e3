// The pieces rkv210-cli prints: the module clock and MAC address as text,
// and the progress of a firmware update. Plain functions, so a test can
// check them without a module; whole results are rendered in render.h.
#pragma once

#include <QJsonObject>
#include <QString>
#include <cstdint>

#include "model/device_model.h"
#include "model/module_identity.h"

namespace rkv::cli {

// The model, firmware, serial number and address texts are the module's own
// (model/module_identity.h).
// "04.03.2021 05:07:09"
QString ClockText(const StatusBlock& status);
// ISO 8601 local time of the module clock ("2021-03-04T05:07:09"), null when
// the clock holds no valid date and time.
QJsonValue ClockIso(const StatusBlock& status);
using ::rkv::MacText;

// Progress of an update at one moment.
struct UpdateProgress {
    int blocksDone = 0;
    int blockCount = 0;
    double secondsWriting = 0;  // since the first block was requested
};
// Blocks per second so far (0 before the first block).
double BlockRate(const UpdateProgress& p);
// "1:05", or "--:--" while the rate is unknown.
QString TimeLeftText(const UpdateProgress& p);
// A terminal line: bar, blocks, percent, rate, time left.
QString ProgressBarLine(const UpdateProgress& p, int barWidth);
// A plain line for a log: blocks and percent.
QString ProgressPlainLine(const UpdateProgress& p);

}  // namespace rkv::cli
