// Reading numbers from edit texts and checking them against a range: the
// rules every page and editor applies before it stores a value. No widgets.
#pragma once

#include <QString>
#include <optional>

namespace rkv {

// A decimal integer as the pages read it: leading white space skipped, an
// optional sign, then digits up to the first other character; 0 when there
// are no digits. A value beyond the int range is clamped to it.
int ReadDecimalInt(const QString& text);

// A decimal number with an optional fraction and exponent, as the pages read
// it: leading white space skipped, the longest number at the start taken, a
// text without a number reads 0. A comma reads as the decimal point, since
// Russian users type "2,5" for 2.5.
float ReadDecimalFloat(const QString& text);

// The message of a failed integer range check, or nothing when
// low <= value <= high: "Значение <name> должно быть в диапазоне:\n от low  до  high".
std::optional<QString> ByteRangeMessage(const QString& name, long long value, int low, int high);

// The message of a failed float range check, or nothing when
// low <= value <= high; the bounds are printed with "%.f". A value that is
// not a number fails.
std::optional<QString> FloatRangeMessage(const QString& name, float value, float low, float high);

}  // namespace rkv
