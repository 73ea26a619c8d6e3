/*
 * Supplies the calibration page's button table and turns the identity and calibration records into
 * the texts the page shows and stores. The fourteen buttons run T1-T4, AI1-AI6, AO1-AO4, the same
 * order as the table rows, so the button for row r has id 1050 + r and mask bit r. Serial-number
 * parts go through the catalogue's limits before they reach the identity record.
 */
#include "rules/stend_rules.h"

#include "rules/value_rules.h"

namespace rkv {

// One entry per channel; FindCalibrationButton searches it by id, so the ids must stay distinct
// for each entry to be found.
const std::array<CalibrationButton, kCalibrationButtonCount> kCalibrationButtons = {{
    {1050, 0x0001, "Установите резистор 1000 Om (0.1%) на входе T1.\nВыполнить калибровку канала T1?"},
    {1051, 0x0002, "Установите резистор 1000 Om (0.1%) на входе T2.\nВыполнить калибровку канала T2?"},
    {1052, 0x0004, "Установите резистор 1000 Om (0.1%) на входе T3.\nВыполнить калибровку канала T3?"},
    {1053, 0x0008, "Установите резистор 1000 Om (0.1%) на входе T4.\nВыполнить калибровку канала T4?"},
    {1054, 0x0010, "Подайте напряжение 10 V (0.1%) на входе AI1.\nВыполнить калибровку канала AI1?"},
    {1055, 0x0020, "Подайте напряжение 10 V (0.1%) на входе AI2.\nВыполнить калибровку канала AI2?"},
    {1056, 0x0040, "Подайте напряжение 10 V (0.1%) на входе AI3.\nВыполнить калибровку канала AI3?"},
    {1057, 0x0080, "Подайте напряжение 10 V (0.1%) на входе AI4.\nВыполнить калибровку канала AI4?"},
    {1058, 0x0100, "Подайте напряжение 10 V (0.1%) на входе AI5.\nВыполнить калибровку канала AI5?"},
    {1059, 0x0200, "Подайте напряжение 10 V (0.1%) на входе AI6.\nВыполнить калибровку канала AI6?"},
    {1060, 0x0400, "Подключите выход AO1 к входу AI1.\nВыполнить калибровку канала AO1?"},
    {1061, 0x0800, "Подключите выход AO2 к входу AI2.\nВыполнить калибровку канала AO2?"},
    {1062, 0x1000, "Подключите выход AO3 к входу AI3.\nВыполнить калибровку канала AO3?"},
    {1063, 0x2000, "Подключите выход AO4 к входу AI4.\nВыполнить калибровку канала AO4?"},
}};

// Linear scan of the fourteen entries; an id outside 1050..1063 gives nullptr, so the result has
// to be checked before use.
const CalibrationButton* FindCalibrationButton(int id) {
    for (const CalibrationButton& button : kCalibrationButtons)
        if (button.id == id) return &button;
    return nullptr;
}

std::optional<SerialPartFailure> StoreSerialNumber(const std::array<QString, 3>& texts, AvsncBlock& identity) {
    for (int part = 0; part < static_cast<int>(kSerialParts.size()); ++part) {
        const SerialPartRule& rule = kSerialParts[static_cast<size_t>(part)];
        // The range check below sees the int as read, before narrowing, so a year of 300 is judged
        // as 300 and not as the 44 a uint8_t would keep.
        const int value = ReadDecimalInt(texts[static_cast<size_t>(part)]);
        if (std::optional<QString> message = LimitMessage(rule.limit, value))
            return SerialPartFailure{part, *message};
        // Part 0 is the year, 1 the month, and any other index (only 2 here) the number.
        switch (part) {
            case 0: identity.serialYear = static_cast<uint8_t>(value); break;
            case 1: identity.serialMonth = static_cast<uint8_t>(value); break;
            default: identity.serialNumber = static_cast<uint16_t>(value); break;
        }
    }
    // Reached only when all three parts passed and were stored.
    return std::nullopt;
}

std::array<QString, 3> SerialNumberTexts(const AvsncBlock& identity) {
    return {QString::asprintf("%d", identity.serialYear), QString::asprintf("%d", identity.serialMonth),
            QString::asprintf("%d", static_cast<int>(identity.serialNumber))};
}

// Rows 0-3 give T1-T4, 4-9 give AI1-AI6, 10 and up give AO; row 7, for example, takes the second
// branch as AI4.
QString CalibrationChannelText(int row) {
    if (row < 4) return QString::asprintf("T%d", row + 1);
    if (row < 10) return QString::asprintf("AI%d", row - 3);
    return QString::asprintf("AO%d", row - 9);
}

QString CalibrationNominalText(int row) { return row < 4 ? QStringLiteral("1000 Om") : QStringLiteral("10 V"); }

QString CalibrationValueText(const CalibrateBlock& calibrate, int row) {
    if (row < 4) return QString::asprintf("%d", static_cast<int>(calibrate.tIns.t[row].calCode));
    // AI rows index a[] from 0, so row 4 reads a[0]; AO rows read aoCal[row - 10], so row 12 is
    // aoCal[2].
    if (row < 10) return QString::asprintf("%d", static_cast<int>(calibrate.aIns.a[row - 4].calCode));
    const int32_t dac = calibrate.aoCal[row - 10].dacCal;
    return QString::asprintf("%d", static_cast<int>(dac));
}

}  // namespace rkv
