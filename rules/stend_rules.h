// The rules of the calibration page: which button calibrates which channel
// (its single-bit mask and its confirmation), the serial-number parts and
// their ranges, and the texts of the calibration table. No widgets.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include "model/parameter_catalogue.h"
#include "model/records.h"

namespace rkv {

// One calibration button: the channel it calibrates and what the user confirms.
struct CalibrationButton {
    int id;
    uint32_t mask;             // CalibrationChannelMask: exactly one bit
    const char* confirmation;  // UTF-8
};

inline constexpr int kCalibrationButtonCount = 14;
extern const std::array<CalibrationButton, kCalibrationButtonCount> kCalibrationButtons;

// The button with `id`, or nullptr.
const CalibrationButton* FindCalibrationButton(int id);

inline constexpr int kDefaultAdcButton = 1229;
inline constexpr int kDefaultDacButton = 1231;
inline constexpr const char* kDefaultAdcQuestion =
    "Установить калибровочные параметры для входов Tx/ AIx по умолчанию?";
inline constexpr const char* kDefaultDacQuestion =
    "Установить калибровочные параметры для выходов AOx по умолчанию?";

// The three parts of the serial number, in the order they are checked: the
// catalogue's limit (range and name) and the edit of each.
struct SerialPartRule {
    ParamLimit limit;
    int editId;
};
inline constexpr std::array<SerialPartRule, 3> kSerialParts = {{
    {ParamLimit::SerialYear, 1226},
    {ParamLimit::SerialMonth, 1227},
    {ParamLimit::SerialNumber, 1228},
}};

// A part that failed its range check: which one and the message to show.
struct SerialPartFailure {
    int part;  // index into kSerialParts
    QString message;
};

// Reads the year, month and number texts in order, each as a decimal integer
// compared with its range as typed (before it is narrowed to its field). A
// part that passes is stored in `identity` at once, so the parts before a
// failing one are already stored. Nothing on success.
std::optional<SerialPartFailure> StoreSerialNumber(const std::array<QString, 3>& texts, AvsncBlock& identity);

// The texts the edits show for the stored parts ("%d").
std::array<QString, 3> SerialNumberTexts(const AvsncBlock& identity);

// The calibration table: T1-T4, AI1-AI6, AO1-AO4.
inline constexpr int kCalibrationRows = 14;
QString CalibrationChannelText(int row);  // "T1", "AI1", "AO1"
QString CalibrationNominalText(int row);  // "1000 Om" or "10 V"
// Column 2 of a row: the calibration code of T and AI rows unsigned, the DAC
// value of AO rows as a signed 32-bit number.
QString CalibrationValueText(const CalibrateBlock& calibrate, int row);

}  // namespace rkv
