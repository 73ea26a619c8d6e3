// Reading numbers from edit texts and checking them against a range: the
// rules every page and editor applies before it stores a value. The limits
// and the names in the messages come from the parameter catalogue. No widgets.
#pragma once

#include <QString>
#include <optional>

// The number readers (ReadDecimalInt, ReadDecimalFloat) are the program's
// shared ones.
#include "model/numbers.h"
#include "model/parameter_catalogue.h"

namespace rkv {

// The message of a failed integer range check, or nothing when
// low <= value <= high: "Значение <name> должно быть в диапазоне:\n от low  до  high".
std::optional<QString> ByteRangeMessage(const QString& name, long long value, int low, int high);

// The message of a failed float range check, or nothing when
// low <= value <= high; the bounds are printed with "%.f". A value that is
// not a number fails.
std::optional<QString> FloatRangeMessage(const QString& name, float value, float low, float high);

// The bounds of a limit; a bound that is a field reads it from `element`.
struct LimitRange {
    float low = 0;
    float high = 0;
};
LimitRange ResolveLimit(ParamLimit limit, const uint8_t* element = nullptr);

// Whether `value` lies within the limit (a value that is not a number does
// not). Whole limits take whole values, decimal limits 32-bit floats.
bool WithinLimit(ParamLimit limit, double value, const uint8_t* element = nullptr);

// The range message of a value outside its catalogue limit, or nothing;
// `channel` (from 1) names the output of the output limits.
std::optional<QString> LimitMessage(ParamLimit limit, double value, int channel = 0,
                                    const uint8_t* element = nullptr);

}  // namespace rkv
