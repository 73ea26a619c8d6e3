// The calibration page's rules without a window: the serial-number parts and
// the texts of the calibration table.
#include <gtest/gtest.h>

#include <QStringList>
#include <climits>
#include <cstring>

#include "tests/support/locale_guard.h"
#include "rules/stend_rules.h"

namespace rkv {
namespace {

// One call of StoreSerialNumber: the three texts, the index of the part expected to fail (0 year,
// 1 month, 2 number), its message as "part|min|max", and the three record values expected
// afterwards.
struct SerialCase {
    const char* year;
    const char* month;
    const char* number;
    int failingPart;  // -1: accepted
    const char* message;
    // The identity copy afterwards (starting from 22, 1, 1).
    int year_, month_, number_;
};

const QString kRange = QStringLiteral("Значение <%1> должно быть в диапазоне:\n от %2  до  %3");

// Declared ahead so the test below can hand it to InEachLocale.
void SerialCases();

// The bounds are year 0-99, month 1-12 and number 1-999. Parts are checked in that order, and each
// is stored as soon as it passes. A failing part is never stored, not even in a truncated form.
const SerialCase kSerialCases[] = {
    {"99", "12", "999", -1, nullptr, 99, 12, 999},
    {"0", "1", "1", -1, nullptr, 0, 1, 1},
    {"", "5", "10", -1, nullptr, 0, 5, 10},           // an empty year reads 0
    {"  7x", "+3", "007", -1, nullptr, 7, 3, 7},      // leading blanks, sign, digits up to another character
    {"100", "1", "1", 0, "Год|0|99", 22, 1, 1},
    {"300", "1", "1", 0, "Год|0|99", 22, 1, 1},       // not stored as 300 & 0xFF = 44
    {"-5", "1", "1", 0, "Год|0|99", 22, 1, 1},
    {"23", "0", "5", 1, "Месяц|1|12", 23, 1, 1},       // the year passed and is already stored
    {"23", "", "5", 1, "Месяц|1|12", 23, 1, 1},
    {"23", "13", "5", 1, "Месяц|1|12", 23, 1, 1},
    {"23", "4", "1000", 2, "Номер|1|999", 23, 4, 1},
    {"23", "4", "0", 2, "Номер|1|999", 23, 4, 1},
    {"23", "4", "66536", 2, "Номер|1|999", 23, 4, 1},  // would wrap to 1000 in 16 bits
};

TEST(SerialNumberRules, EachPartIsCheckedAsTypedAndStoredOnceItPassed) {
    // The parse and the message must come out the same under each locale the helper sets.
    test::InEachLocale([] { SerialCases(); });
}

void SerialCases() {
    for (const SerialCase& c : kSerialCases) {
        SCOPED_TRACE(std::string(c.year) + "/" + c.month + "/" + c.number);
        AvsncBlock identity{};
        // Every other byte of the record is 0x5A, so a write outside the three serial fields would
        // show in the fwMajor and spare6 checks.
        std::memset(&identity, 0x5A, sizeof identity);
        identity.serialYear = 22;
        identity.serialMonth = 1;
        identity.serialNumber = 1;
        const auto failure = StoreSerialNumber({QString::fromUtf8(c.year), QString::fromUtf8(c.month),
                                                QString::fromUtf8(c.number)},
                                               identity);
        if (c.failingPart < 0) {
            EXPECT_FALSE(failure.has_value());
        } else {
            ASSERT_TRUE(failure.has_value());
            EXPECT_EQ(failure->part, c.failingPart);
            const QStringList parts = QString::fromUtf8(c.message).split(QLatin1Char('|'));
            EXPECT_EQ(failure->message, kRange.arg(parts[0], parts[1], parts[2]));
        }
        EXPECT_EQ(identity.serialYear, c.year_);
        EXPECT_EQ(identity.serialMonth, c.month_);
        EXPECT_EQ(identity.serialNumber, c.number_);
        EXPECT_EQ(identity.fwMajor, 0x5A) << "only the three serial fields are touched";
        EXPECT_EQ(identity.spare6, 0x5A);
    }
}

// The texts come from the stored numbers, not the typed ones, so leading zeros are gone: "07",
// "01" and "007" show as 7, 1 and 7.
TEST(SerialNumberRules, EditsShowTheStoredParts) {
    AvsncBlock identity{};
    const auto failure = StoreSerialNumber({QStringLiteral("07"), QStringLiteral("01"), QStringLiteral("007")}, identity);
    ASSERT_FALSE(failure.has_value());
    const std::array<QString, 3> texts = SerialNumberTexts(identity);
    EXPECT_EQ(texts[0], QStringLiteral("7"));
    EXPECT_EQ(texts[1], QStringLiteral("1"));
    EXPECT_EQ(texts[2], QStringLiteral("7"));
}

// Rows 0-3 read tIns.t[row], rows 4-9 aIns.a[row - 4] and rows 10-13 aoCal[row - 10]. Input codes
// show unsigned, so 0x8000 is 32768; DAC values show signed 32-bit, so INT32_MIN appears in full.
// Row 11 was not set and shows 0.
TEST(CalibrationTableRules, RowsNameTheirChannelAndShowItsValue) {
    CalibrateBlock calibrate{};
    calibrate.tIns.t[0].calCode = 1234;
    calibrate.tIns.t[3].calCode = 0xFFFF;  // unsigned
    calibrate.aIns.a[0].calCode = 0x8000;
    calibrate.aIns.a[5].calCode = 7;
    calibrate.aoCal[0].dacCal = -1;  // all 32 bits set
    calibrate.aoCal[2].dacCal = 4095;
    calibrate.aoCal[3].dacCal = INT32_MIN;
    const struct {
        int row;
        const char* channel;
        const char* nominal;
        const char* value;
    } rows[] = {
        {0, "T1", "1000 Om", "1234"},  {3, "T4", "1000 Om", "65535"}, {4, "AI1", "10 V", "32768"},
        {9, "AI6", "10 V", "7"},       {10, "AO1", "10 V", "-1"},     {11, "AO2", "10 V", "0"},
        {12, "AO3", "10 V", "4095"},   {13, "AO4", "10 V", "-2147483648"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(CalibrationChannelText(r.row), QString::fromUtf8(r.channel));
        EXPECT_EQ(CalibrationNominalText(r.row), QString::fromUtf8(r.nominal));
        EXPECT_EQ(CalibrationValueText(calibrate, r.row), QString::fromUtf8(r.value));
    }
}

TEST(CalibrationButtonRules, EveryButtonCalibratesOneChannelBitOfItsOwn) {
    uint32_t seen = 0;
    for (const CalibrationButton& button : kCalibrationButtons) {
        SCOPED_TRACE(button.id);
        EXPECT_EQ(button.mask, 1u << (button.id - 1050)) << "ids 1050-1063 are bits 0-13";
        // No two buttons share a bit, and together the fourteen bits make 0x3FFF.
        EXPECT_EQ(seen & button.mask, 0u);
        seen |= button.mask;
        EXPECT_EQ(FindCalibrationButton(button.id), &button);
    }
    EXPECT_EQ(seen, 0x3FFFu);
    // An id just below the range and the default ADC button are not calibration buttons, so the
    // lookup returns nullptr for them.
    EXPECT_EQ(FindCalibrationButton(1049), nullptr);
    EXPECT_EQ(FindCalibrationButton(kDefaultAdcButton), nullptr);
}

}  // namespace
}  // namespace rkv
