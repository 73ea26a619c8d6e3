// Reading numbers from edit texts and checking them against a range: the
// rules every page and editor applies before it stores a value. No widgets.
#pragma once

#include <QString>
#include <optional>

// The number readers (ReadDecimalInt, ReadDecimalFloat) are the program's
// shared ones.
#include "model/numbers.h"

namespace rkv {

// The message of a failed integer range check, or nothing when
// low <= value <= high: "Значение <name> должно быть в диапазоне:\n от low  до  high".
std::optional<QString> ByteRangeMessage(const QString& name, long long value, int low, int high);

// The message of a failed float range check, or nothing when
// low <= value <= high; the bounds are printed with "%.f". A value that is
// not a number fails.
std::optional<QString> FloatRangeMessage(const QString& name, float value, float low, float high);

}  // namespace rkv
