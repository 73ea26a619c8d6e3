// The value rules of the sensor lists and editors: the texts of the sensor
// types and analog-input modes, the OK rules of the two editors and the
// warnings on a change between analog and digital sensors. No widgets.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "model/parameter_catalogue.h"
#include "model/records.h"

namespace rkv {

// The sixteen sensor-type texts of the list and editor, by value. (The
// parameter map keeps its own table, whose type 1 reads differently.)
QStringList SensorTypeTexts();
// The text of a type value; "???" outside 0..15.
QString SensorTypeText(uint32_t type);
// The three analog-input mode texts, by value.
QStringList AInModeTexts();
// The text of a mode value; "???" outside 0..2.
QString AInModeText(uint32_t mode);

// The cells of a list row from column 1 on.
QStringList TInRowCells(const TInParams& params);
QStringList AInRowCells(const AInParams& params);

// Control ids of the edits of the two editors.
enum SensorEditorControl : int {
    IDC_SENSOR_TYPE = 1143,
    IDC_SENSOR_MIN = 1073,
    IDC_SENSOR_MAX = 1074,
    IDC_SENSOR_CORRECTION = 1081,
    IDC_SENSOR_LOW = 1075,
    IDC_SENSOR_HIGH = 1076,
};

// A value outside its range: the field's name, its control and the bounds.
struct RangeFailure {
    QString name;
    int controlId = 0;
    float value = 0;
    float low = 0;
    float high = 0;
    LimitKind kind = LimitKind::Decimal;  // how the bounds are printed
    bool operator==(const RangeFailure&) const = default;
    // The range message the editor shows for it, with the bounds as they
    // stood: the message LimitMessage gives for the same limit.
    QString message() const;
};

// What the user typed into an editor: the selected item (-1: none) and the
// texts of the edits.
struct TInTyped {
    int selectedType = -1;
    QString min, max, correction;
};
struct AInTyped {
    int selectedMode = -1;
    QString low, high, min, max, correction;
};

// The outcome of OK: the working copy after it, and the first failing check.
// The fields checked before a failure are stored in the copy, as the editor
// keeps them while it stays open.
struct TInOkResult {
    TInParams copy{};
    std::optional<RangeFailure> failure;
};
struct AInOkResult {
    AInParams copy{};
    std::optional<RangeFailure> failure;
};

// The OK rule of the temperature-input editor, from its working copy (the
// values before this OK) and the typed values.
TInOkResult ApplyTInEdit(const TInParams& working, const TInTyped& typed);
// The OK rule of the analog-input editor.
AInOkResult ApplyAInEdit(const AInParams& working, const AInTyped& typed);

// The warning shown when a sensor changes between digital (types 11 and 12)
// and any other type, or nothing.
std::optional<QString> SensorTypeChangeWarning(uint16_t oldType, uint16_t newType);

}  // namespace rkv
