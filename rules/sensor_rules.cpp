#include "rules/sensor_rules.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "model/device_model.h"
#include "model/numbers.h"
#include "model/parameter_catalogue.h"
#include "rules/value_rules.h"

namespace rkv {

namespace {

bool IsDigitalSensor(uint32_t type) { return type == TIn_DS18B20 || type == TIn_DS18S20; }

QString Number(float value) { return FixedText(static_cast<double>(value), 2); }

// One edit of an editor: the text typed into it, the float field of the
// element it is stored in, and the catalogue limits it is checked against,
// in order (None ends the list).
template <typename Typed>
struct FieldStep {
    QString Typed::*text;
    size_t field;
    int controlId;
    std::array<ParamLimit, 2> limits;
};

// When a digital sensor's MIN is range-tested: only while the MAX stored
// before the edit lies above the digital range.
bool DigitalMinTested(const uint8_t* element) {
    float storedMax = 0;
    std::memcpy(&storedMax, element + offsetof(TInParams, max), sizeof storedMax);
    return storedMax > Limit(ParamLimit::TInDigitalMin).high.value;
}

using TInStep = FieldStep<TInTyped>;
using AInStep = FieldStep<AInTyped>;
constexpr ParamLimit kEnd = ParamLimit::None;

constexpr TInStep kTInAnalogSteps[] = {
    {&TInTyped::min, offsetof(TInParams, min), IDC_SENSOR_MIN, {ParamLimit::TInMin, kEnd}},
    {&TInTyped::max, offsetof(TInParams, max), IDC_SENSOR_MAX, {ParamLimit::TInMax, kEnd}},
    {&TInTyped::correction, offsetof(TInParams, correction), IDC_SENSOR_CORRECTION, {ParamLimit::Correction, kEnd}},
};
// A digital sensor's MIN meets its own range and then the analog one (when
// it is tested at all: DigitalMinTested).
constexpr TInStep kTInDigitalSteps[] = {
    {&TInTyped::min, offsetof(TInParams, min), IDC_SENSOR_MIN, {ParamLimit::TInDigitalMin, ParamLimit::TInMin}},
    {&TInTyped::max, offsetof(TInParams, max), IDC_SENSOR_MAX, {ParamLimit::TInDigitalMax, kEnd}},
    {&TInTyped::correction, offsetof(TInParams, correction), IDC_SENSOR_CORRECTION, {ParamLimit::Correction, kEnd}},
};
constexpr AInStep kAInSteps[] = {
    {&AInTyped::low, offsetof(AInParams, lowValue), IDC_SENSOR_LOW, {ParamLimit::AInLow, kEnd}},
    {&AInTyped::high, offsetof(AInParams, highValue), IDC_SENSOR_HIGH, {ParamLimit::AInHigh, kEnd}},
    {&AInTyped::min, offsetof(AInParams, min), IDC_SENSOR_MIN, {ParamLimit::AInMin, kEnd}},
    {&AInTyped::max, offsetof(AInParams, max), IDC_SENSOR_MAX, {ParamLimit::AInMax, kEnd}},
    {&AInTyped::correction, offsetof(AInParams, correction), IDC_SENSOR_CORRECTION, {ParamLimit::Correction, kEnd}},
};

// Checks one value against a limit; the failure names the field, its control
// and the bounds as they stood.
std::optional<RangeFailure> Check(ParamLimit limit, int controlId, float value, const uint8_t* element) {
    if (WithinLimit(limit, value, element)) return std::nullopt;
    const LimitRange range = ResolveLimit(limit, element);
    return RangeFailure{LimitRangeName(limit), controlId, value, range.low, range.high, Limit(limit).kind};
}

// Reads, checks and stores the editor's fields in order into `element` (the
// working copy); stops at the first failure, the fields before it stored.
// `tested` says whether a step is range-tested at all.
template <typename Typed, size_t N>
std::optional<RangeFailure> ApplySteps(const FieldStep<Typed> (&steps)[N], const Typed& typed, uint8_t* element,
                                       std::type_identity_t<bool (*)(const FieldStep<Typed>&, const uint8_t*)> tested) {
    for (const FieldStep<Typed>& step : steps) {
        const float value = ReadDecimalFloat(typed.*step.text);
        if (tested == nullptr || tested(step, element)) {
            for (const ParamLimit limit : step.limits) {
                if (limit == kEnd) break;
                if (std::optional<RangeFailure> failure = Check(limit, step.controlId, value, element))
                    return failure;
            }
        }
        std::memcpy(element + step.field, &value, sizeof value);
    }
    return std::nullopt;
}

bool DigitalStepTested(const TInStep& step, const uint8_t* element) {
    return step.field != offsetof(TInParams, min) || DigitalMinTested(element);
}

}  // namespace

QString RangeFailure::message() const { return RangeMessage(name, kind, low, high); }

QStringList SensorTypeTexts() {
    return {QStringLiteral("Pt1000 (1,385)"), QStringLiteral("1000П (1,391)"),  QStringLiteral("Pt500 (1,385)"),
            QStringLiteral("500П (1,391)"),   QStringLiteral("Ni1000 (5000)"),  QStringLiteral("Ni1000 (6170)"),
            QStringLiteral("NTC 1x8k"),       QStringLiteral("NTC 10k_A"),      QStringLiteral("NTC 10k_B"),
            QStringLiteral("NTC 12k_A"),      QStringLiteral("NTC 20k_A"),      QStringLiteral("DS18B20"),
            QStringLiteral("DS18S20"),        QStringLiteral("Дискр. вход DIN"), QStringLiteral("Siemens NTC575"),
            QStringLiteral("Pt100 (1,385)")};
}

QString SensorTypeText(uint32_t type) {
    const QStringList texts = SensorTypeTexts();
    return type < static_cast<uint32_t>(texts.size()) ? texts.at(type) : QStringLiteral("???");
}

QStringList AInModeTexts() { return {QStringLiteral("0-10V"), QStringLiteral("0-20mA"), QStringLiteral("4-20mA")}; }

QString AInModeText(uint32_t mode) {
    const QStringList texts = AInModeTexts();
    return mode < static_cast<uint32_t>(texts.size()) ? texts.at(mode) : QStringLiteral("???");
}

QStringList TInRowCells(const TInParams& params) {
    return {SensorTypeText(params.sensorType), Number(params.min), Number(params.max), Number(params.correction)};
}

QStringList AInRowCells(const AInParams& params) {
    return {AInModeText(params.mode), Number(params.lowValue), Number(params.highValue),
            Number(params.min),       Number(params.max),      Number(params.correction)};
}

TInOkResult ApplyTInEdit(const TInParams& working, const TInTyped& typed) {
    TInOkResult result;
    result.copy = working;
    result.copy.sensorType = typed.selectedType < 0 ? uint16_t{65535} : static_cast<uint16_t>(typed.selectedType);
    auto* element = reinterpret_cast<uint8_t*>(&result.copy);
    if (IsDigitalSensor(result.copy.sensorType))
        result.failure = ApplySteps(kTInDigitalSteps, typed, element, DigitalStepTested);
    else
        result.failure = ApplySteps(kTInAnalogSteps, typed, element, nullptr);
    return result;
}

AInOkResult ApplyAInEdit(const AInParams& working, const AInTyped& typed) {
    AInOkResult result;
    result.copy = working;
    result.copy.mode = typed.selectedMode < 0 ? uint16_t{65535} : static_cast<uint16_t>(typed.selectedMode);
    result.failure = ApplySteps(kAInSteps, typed, reinterpret_cast<uint8_t*>(&result.copy), nullptr);
    return result;
}

std::optional<QString> SensorTypeChangeWarning(uint16_t oldType, uint16_t newType) {
    if (oldType == newType) return std::nullopt;
    if (IsDigitalSensor(oldType) && !IsDigitalSensor(newType))
        return QStringLiteral("При смене типа датчика\nс цифрового на аналоговый\nнеобходима перезагрузка контроллера");
    if (!IsDigitalSensor(oldType) && IsDigitalSensor(newType))
        return QStringLiteral("При смене типа датчика\nс аналогового на цифровой\nнеобходима перезагрузка контроллера");
    return std::nullopt;
}

}  // namespace rkv
