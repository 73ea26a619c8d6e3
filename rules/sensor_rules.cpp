#include "rules/sensor_rules.h"

#include "model/numbers.h"
#include "rules/value_rules.h"

namespace rkv {

namespace {

bool IsDigitalSensor(uint32_t type) { return type == 11 || type == 12; }

QString Number(float value) { return FixedText(static_cast<double>(value), 2); }

// Checks one value; the failure names the field, its control and the bounds.
std::optional<RangeFailure> Check(const char* name, int controlId, float value, float low, float high) {
    if (low <= value && value <= high) return std::nullopt;
    return RangeFailure{QString::fromUtf8(name), controlId, value, low, high};
}

}  // namespace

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
    TInParams& copy = result.copy;
    copy = working;
    copy.sensorType = typed.selectedType < 0 ? uint16_t{65535} : static_cast<uint16_t>(typed.selectedType);
    const bool digital = IsDigitalSensor(copy.sensorType);
    const float storedMax = working.max;

    const float min = ReadDecimalFloat(typed.min);
    if (digital) {
        // A digital sensor measures -55..125; a stored MAX within that range
        // lets MIN through untested.
        if (storedMax > 125.0f) {
            result.failure = Check("MIN допустимое", IDC_SENSOR_MIN, min, -55.0f, 125.0f);
            if (!result.failure) result.failure = Check("MIN допустимое", IDC_SENSOR_MIN, min, -70.0f, storedMax);
        }
    } else {
        result.failure = Check("MIN допустимое", IDC_SENSOR_MIN, min, -70.0f, storedMax);
    }
    if (result.failure) return result;
    copy.min = min;

    const float max = ReadDecimalFloat(typed.max);
    result.failure = Check("MAX допустимое", IDC_SENSOR_MAX, max, min, digital ? 125.0f : 200.0f);
    if (result.failure) return result;
    copy.max = max;

    const float correction = ReadDecimalFloat(typed.correction);
    result.failure = Check("Коррекция", IDC_SENSOR_CORRECTION, correction, -50.0f, 50.0f);
    if (result.failure) return result;
    copy.correction = correction;
    return result;
}

AInOkResult ApplyAInEdit(const AInParams& working, const AInTyped& typed) {
    AInOkResult result;
    AInParams& copy = result.copy;
    copy = working;
    copy.mode = typed.selectedMode < 0 ? uint16_t{65535} : static_cast<uint16_t>(typed.selectedMode);

    const float low = ReadDecimalFloat(typed.low);
    result.failure = Check("0V / 0mA / 4mA", IDC_SENSOR_LOW, low, -99.0f, working.highValue);
    if (result.failure) return result;
    copy.lowValue = low;

    const float high = ReadDecimalFloat(typed.high);
    result.failure = Check("10V / (20mA)", IDC_SENSOR_HIGH, high, low, 999.0f);
    if (result.failure) return result;
    copy.highValue = high;

    const float min = ReadDecimalFloat(typed.min);
    result.failure = Check("MIN допустимое", IDC_SENSOR_MIN, min, -99.0f, working.max);
    if (result.failure) return result;
    copy.min = min;

    const float max = ReadDecimalFloat(typed.max);
    result.failure = Check("MAX значение", IDC_SENSOR_MAX, max, min, 999.0f);
    if (result.failure) return result;
    copy.max = max;

    const float correction = ReadDecimalFloat(typed.correction);
    result.failure = Check("Коррекция", IDC_SENSOR_CORRECTION, correction, -50.0f, 50.0f);
    if (result.failure) return result;
    copy.correction = correction;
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
