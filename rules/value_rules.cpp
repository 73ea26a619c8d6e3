/*
 * Turns a value and its bounds into the range message the pages show, or nothing when it fits.
 * Catalogue limits first become two float bounds, each fixed or read from the element the value
 * belongs to; WithinLimit decides, and LimitMessage prints the same resolved bounds, so the
 * message shows the range the value was tested against.
 */
#include "rules/value_rules.h"

namespace rkv {

std::optional<QString> ByteRangeMessage(const QString& name, long long value, int low, int high) {
    if (low <= value && value <= high) return std::nullopt;
    return RangeMessage(name, LimitKind::Whole, low, high);
}

std::optional<QString> FloatRangeMessage(const QString& name, float value, float low, float high) {
    if (low <= value && value <= high) return std::nullopt;
    return RangeMessage(name, LimitKind::Decimal, low, high);
}

LimitRange ResolveLimit(ParamLimit limit, const uint8_t* element) {
    const LimitInfo& info = Limit(limit);
    return {LimitBoundValue(info.low, element), LimitBoundValue(info.high, element)};
}

bool WithinLimit(ParamLimit limit, double value, const uint8_t* element) {
    const LimitRange range = ResolveLimit(limit, element);
    if (Limit(limit).kind == LimitKind::Decimal) {
        // Compared as the float the field stores.
        const auto stored = static_cast<float>(value);
        // With a low bound of 0.1f, a typed 0.1 is below it as a double but equal to it once
        // narrowed, so it passes.
        return range.low <= stored && stored <= range.high;
    }
    return range.low <= value && value <= range.high;
}

std::optional<QString> LimitMessage(ParamLimit limit, double value, int channel, const uint8_t* element) {
    if (WithinLimit(limit, value, element)) return std::nullopt;
    const LimitRange range = ResolveLimit(limit, element);
    return RangeMessage(LimitRangeName(limit, channel), Limit(limit).kind, range.low, range.high);
}

}  // namespace rkv
