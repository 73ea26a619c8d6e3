#include "rules/value_rules.h"

namespace rkv {

std::optional<QString> ByteRangeMessage(const QString& name, long long value, int low, int high) {
    if (low <= value && value <= high) return std::nullopt;
    return QStringLiteral("Значение <%1> должно быть в диапазоне:\n от %2  до  %3")
        .arg(name, QString::number(low), QString::number(high));
}

std::optional<QString> FloatRangeMessage(const QString& name, float value, float low, float high) {
    if (low <= value && value <= high) return std::nullopt;
    return QStringLiteral("Значение <%1> должно быть в диапазоне:\n от %2  до  %3")
        .arg(name, FixedText(static_cast<double>(low), 0), FixedText(static_cast<double>(high), 0));
}

}  // namespace rkv
