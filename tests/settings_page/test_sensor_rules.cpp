// The sensor lists' texts and the OK rules and warnings of the two editors.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/locale_guard.h"
#include "rules/sensor_rules.h"

namespace rkv::test {
namespace {

// Builds a temperature-input record with the given type and range. It gives calCode and the eight
// reserved bytes marked values (0xA0 to 0xA7), so a test can tell whether an edit copied them
// unchanged or overwrote them.
TInParams TIn(uint16_t type, float min, float max, float correction = 0.0f) {
    TInParams p{};
    p.sensorType = type;
    p.calCode = 0x1234;
    p.min = min;
    p.max = max;
    p.correction = correction;
    // Each reserved byte gets a different value, so the memcmp in
    // AcceptedEditStoresEveryFieldAndKeepsTheOtherBytes catches any single byte the editor
    // changes.
    for (int i = 0; i < 8; ++i) p.reserved[i] = static_cast<uint8_t>(0xA0 + i);
    return p;
}

// The analog-input counterpart of TIn: calCode 0x4321 and sixteen reserved bytes marked 0x50 to
// 0x5F, all outside the fields the editor is given.
AInParams AIn(uint16_t mode, float low, float high, float min, float max) {
    AInParams p{};
    p.mode = mode;
    p.calCode = 0x4321;
    p.lowValue = low;
    p.highValue = high;
    p.min = min;
    p.max = max;
    for (int i = 0; i < 16; ++i) p.reserved[i] = static_cast<uint8_t>(0x50 + i);
    return p;
}

TEST(SensorTextsTest, TypeAndModeTextsWithUnknownValues) {
    const struct {
        uint32_t value;
        const char* text;
    } types[] = {{0, "Pt1000 (1,385)"}, {1, "1000П (1,391)"}, {3, "500П (1,391)"}, {11, "DS18B20"},
                 {12, "DS18S20"},       {13, "Дискр. вход DIN"}, {15, "Pt100 (1,385)"}, {16, "???"},
                 {20, "???"},           {65535, "???"}};
    // Streaming the value names the failing code in the gtest message.
    for (const auto& t : types) EXPECT_EQ(SensorTypeText(t.value), QString::fromUtf8(t.text)) << t.value;
    EXPECT_EQ(SensorTypeTexts().size(), 16);
    const struct {
        uint32_t value;
        const char* text;
    } modes[] = {{0, "0-10V"}, {1, "0-20mA"}, {2, "4-20mA"}, {3, "???"}, {7, "???"}};
    for (const auto& m : modes) EXPECT_EQ(AInModeText(m.value), QString::fromUtf8(m.text)) << m.value;
}

// The cells start at the type column: the input's own name (T1, AI1 on the page) is not among
// them. Every number is shown with two decimals and a point. The float -1.255f lies slightly
// nearer zero than -1.255, so two decimals give "-1.25".
TEST(SensorTextsTest, RowCellsFromColumnOne) {
    InEachLocale([] {
        EXPECT_EQ(TInRowCells(TIn(20, -70.0f, 150.0f, -1.255f)),
                  (QStringList{"???", "-70.00", "150.00", "-1.25"}));
        // A zero-filled record shows type 0's text and three zero values.
        EXPECT_EQ(TInRowCells(TInParams{}), (QStringList{"Pt1000 (1,385)", "0.00", "0.00", "0.00"}));
        // The analog row is mode text, low, high, MIN, MAX, then correction. The correction is
        // 0.00 because AIn leaves it at the zero of p{}.
        EXPECT_EQ(AInRowCells(AIn(2, 0.0f, 10.0f, -1.0f, 14.0f)),
                  (QStringList{"4-20mA", "0.00", "10.00", "-1.00", "14.00", "0.00"}));
        EXPECT_EQ(TInRowCells(TIn(0, -10.5f, 99.75f, 0.25f)), (QStringList{"Pt1000 (1,385)", "-10.50", "99.75", "0.25"}));
    });
}

// One OK of the temperature-input editor and what it must give.
struct TInCase {
    // Label streamed with every failed expectation, naming the case.
    const char* what;
    // Record the editor opens on. Its stored MAX, not the typed one, bounds the MIN check.
    TInParams working;
    // Chosen type index and the MIN, MAX and correction texts as typed, with either a point or a
    // comma.
    TInTyped typed;
    // Expected refusal, or empty when the edit must pass.
    std::optional<RangeFailure> failure;
};

// The cases set these ranges. MIN's upper bound is the stored MAX, capped at 125 for
// DS18B20/DS18S20: stored 200 gives -55..125. For Pt1000, stored 150 gives -70..150 and stored 180
// gives -70..180. With a DS18 type and stored MAX 100, the cases expect no MIN check at all. MAX
// runs from the new MIN to 125 or 200. Code 13 takes Pt1000's ranges. Correction is -50..50. MIN
// is checked before MAX, and texts without a number read 0.
TEST(ApplyTInEditTest, RangesFollowTheTypeAndTheStoredMax) {
    // Builds the expected refusal: field name, control id (1073 MIN, 1074 MAX, 1081 correction),
    // the refused value and the range it had to lie in.
    const auto fail = [](const char* name, int id, float value, float low, float high) {
        return std::optional<RangeFailure>(RangeFailure{QString::fromUtf8(name), id, value, low, high});
    };
    const TInCase cases[] = {
        {"DS18B20, stored MAX 100: MIN -100 passes untested", TIn(11, 0, 100), {11, "-100", "100", "0"}, {}},
        {"DS18B20, stored MAX 100: MAX 130 refused from the new MIN to 125", TIn(11, 0, 100),
         {11, "-100", "130", "0"}, fail("MAX допустимое", 1074, 130, -100, 125)},
        {"DS18B20, stored MAX 200: MIN -60 refused -55..125", TIn(11, 0, 200), {11, "-60", "100", "0"},
         fail("MIN допустимое", 1073, -60, -55, 125)},
        {"DS18S20, stored MAX 200: MIN 130 refused -55..125", TIn(12, 0, 200), {12, "130", "125", "0"},
         fail("MIN допустимое", 1073, 130, -55, 125)},
        {"DS18B20, stored MAX 126: MIN 125 passes both", TIn(11, 0, 126), {11, "125", "125", "0"}, {}},
        {"DS18B20 chosen over Pt1000, stored MAX 100: MIN 124 untested, MAX 124 refused below MIN", TIn(0, 0, 100),
         {11, "124,5", "124", "0"}, fail("MAX допустимое", 1074, 124, 124.5f, 125)},
        {"Pt1000, stored MAX 150: MIN -80 refused -70..150", TIn(0, 0, 150), {0, "-80", "150", "0"},
         fail("MIN допустимое", 1073, -80, -70, 150)},
        {"Pt1000, stored MAX 150: MIN 160 with MAX 180 refused on MIN", TIn(0, 0, 150), {0, "160", "180", "0"},
         fail("MIN допустимое", 1073, 160, -70, 150)},
        {"Pt1000, stored MAX 180: MIN 160 passes", TIn(0, 0, 180), {0, "160", "180", "0"}, {}},
        {"Pt1000: MAX 200,5 refused above 200", TIn(0, 0, 150), {0, "0", "200,5", "0"},
         fail("MAX допустимое", 1074, 200.5f, 0, 200)},
        {"Дискр. вход DIN takes the analog ranges", TIn(13, 0, 150), {13, "-80", "0", "0"},
         fail("MIN допустимое", 1073, -80, -70, 150)},
        {"correction 50 passes", TIn(0, 0, 150), {0, "0", "150", "50"}, {}},
        {"correction -50,5 refused", TIn(0, 0, 150), {0, "0", "150", "-50,5"},
         fail("Коррекция", 1081, -50.5f, -50, 50)},
        {"texts without a number read 0", TIn(0, 0, 150), {0, "abc", "", "x"}, {}},
    };
    InEachLocale([&] {
        for (const TInCase& c : cases) {
            const TInOkResult result = ApplyTInEdit(c.working, c.typed);
            // The optional comparison uses RangeFailure's own equality. The lines below check the
            // name and the two bounds separately, the bounds with EXPECT_FLOAT_EQ's tolerance of
            // four units in the last place.
            EXPECT_EQ(result.failure, c.failure) << c.what;
            if (result.failure) {
                EXPECT_EQ(result.failure->name, c.failure->name) << c.what;
                EXPECT_FLOAT_EQ(result.failure->low, c.failure->low) << c.what;
                EXPECT_FLOAT_EQ(result.failure->high, c.failure->high) << c.what;
            }
        }
    });
}

// The values a Russian desktop lost: typed with a point or a comma, stored whole.
TEST(ApplyTInEditTest, FractionsAreStoredWholeWithPointOrComma) {
    // The same values spelled with a point and with a comma. -10.5, 99.75 and 0.25 are exact in
    // binary float, so plain EXPECT_EQ can require them stored whole.
    for (const TInTyped& typed : {TInTyped{0, "-10.5", "99.75", "0.25"}, TInTyped{0, "-10,5", "99,75", "0,25"}}) {
        InEachLocale([&] {
            const TInOkResult result = ApplyTInEdit(TIn(0, 0, 150), typed);
            ASSERT_FALSE(result.failure) << typed.min.toStdString();
            EXPECT_EQ(result.copy.min, -10.5f);
            EXPECT_EQ(result.copy.max, 99.75f);
            EXPECT_EQ(result.copy.correction, 0.25f);
        });
    }
    // A fraction just past a bound is refused, not cut back inside it.
    InEachLocale([] {
        // -70.01 lies just under Pt1000's lower MIN bound of -70. The refusal carries the value as
        // parsed, not rounded to the two decimals the lists show.
        const TInOkResult result = ApplyTInEdit(TIn(0, 0, 150), {0, "-70.01", "150", "0"});
        ASSERT_TRUE(result.failure);
        EXPECT_EQ(result.failure->controlId, IDC_SENSOR_MIN);
        EXPECT_FLOAT_EQ(result.failure->value, -70.01f);
    });
}

TEST(ApplyTInEditTest, AcceptedEditStoresEveryFieldAndKeepsTheOtherBytes) {
    const TInParams working = TIn(0, 0, 150);
    // The leading space in " -20,5" and the comma are both read. Type index 7 is stored as
    // sensorType 7.
    const TInOkResult result = ApplyTInEdit(working, {7, " -20,5", "120.25", "-1,5"});
    ASSERT_FALSE(result.failure);
    EXPECT_EQ(result.copy.sensorType, 7);
    EXPECT_FLOAT_EQ(result.copy.min, -20.5f);
    EXPECT_FLOAT_EQ(result.copy.max, 120.25f);
    EXPECT_FLOAT_EQ(result.copy.correction, -1.5f);
    // calCode and the reserved bytes come from the working record, because the editor has no
    // control for them.
    EXPECT_EQ(result.copy.calCode, 0x1234);
    EXPECT_EQ(0, std::memcmp(result.copy.reserved, working.reserved, sizeof working.reserved));
}

// MIN's upper bound is the stored MAX, so MIN 160 fails while 150 is stored. Accepting MAX 180
// first and passing first.copy as the next working record raises that bound to 180, and MIN 160
// then passes.
TEST(ApplyTInEditTest, RaisingMaxFirstLetsMinPassInTheNextEdit) {
    const TInOkResult first = ApplyTInEdit(TIn(0, 0, 150), {0, "0", "180", "0"});
    ASSERT_FALSE(first.failure);
    const TInOkResult second = ApplyTInEdit(first.copy, {0, "160", "180", "0"});
    EXPECT_FALSE(second.failure);
    EXPECT_FLOAT_EQ(second.copy.min, 160.0f);
}

TEST(ApplyTInEditTest, NoTypeChosenStores65535) {
    const TInOkResult result = ApplyTInEdit(TIn(20, -10, 100), {-1, "-10.00", "100.00", "0.00"});
    ASSERT_FALSE(result.failure);
    EXPECT_EQ(result.copy.sensorType, 65535);
    EXPECT_EQ(SensorTypeText(result.copy.sensorType), QStringLiteral("???"));
}

TEST(ApplyTInEditTest, FailureKeepsTheFieldsCheckedBeforeIt) {
    // MAX 300 is refused (id 1074). The copy already holds type 5 and MIN -20, which were checked
    // before MAX. MAX keeps the stored 150, and the correction, checked after MAX, keeps the
    // stored 3.
    const TInOkResult result = ApplyTInEdit(TIn(0, 0, 150, 3), {5, "-20", "300", "7"});
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failure->controlId, 1074);
    EXPECT_EQ(result.copy.sensorType, 5);
    EXPECT_FLOAT_EQ(result.copy.min, -20.0f);
    EXPECT_FLOAT_EQ(result.copy.max, 150.0f);
    EXPECT_FLOAT_EQ(result.copy.correction, 3.0f);
}

struct AInCase {
    // Same layout as TInCase, for the analog editor.
    const char* what;
    AInParams working;
    AInTyped typed;
    std::optional<RangeFailure> failure;
};

// The cases set these ranges: low runs -99..stored high, high runs new low..999, MIN runs
// -99..stored MAX, MAX runs new MIN..999, and correction runs -50..50. A low of 20 is refused
// against the stored high of 10 even though the typed high of 50 would allow it.
TEST(ApplyAInEditTest, RangesFollowTheStoredValues) {
    const auto fail = [](const char* name, int id, float value, float low, float high) {
        return std::optional<RangeFailure>(RangeFailure{QString::fromUtf8(name), id, value, low, high});
    };
    const AInParams stored = AIn(2, 0, 10, -1, 14);
    const AInCase cases[] = {
        {"values within their ranges", stored, {1, "-99", "999", "-99", "999", "-50"}, {}},
        {"low -100 refused", stored, {2, "-100", "10", "-1", "14", "0"}, fail("0V / 0mA / 4mA", 1075, -100, -99, 10)},
        {"low above the stored high refused although high rises", stored, {2, "20", "50", "-1", "14", "0"},
         fail("0V / 0mA / 4mA", 1075, 20, -99, 10)},
        {"high 1000 refused", stored, {2, "0", "1000", "-1", "14", "0"}, fail("10V / (20mA)", 1076, 1000, 0, 999)},
        {"high below the new low refused", stored, {2, "5", "4,5", "-1", "14", "0"},
         fail("10V / (20mA)", 1076, 4.5f, 5, 999)},
        {"MIN above the stored MAX refused although MAX rises", stored, {2, "0", "10", "20", "30", "0"},
         fail("MIN допустимое", 1073, 20, -99, 14)},
        {"MAX below the new MIN refused", stored, {2, "0", "10", "5", "4", "0"}, fail("MAX значение", 1074, 4, 5, 999)},
        {"MAX 1000 refused", stored, {2, "0", "10", "5", "1000", "0"}, fail("MAX значение", 1074, 1000, 5, 999)},
        {"correction 51 refused", stored, {0, "0", "10", "-1", "14", "51"}, fail("Коррекция", 1081, 51, -50, 50)},
    };
    InEachLocale([&] {
        for (const AInCase& c : cases) {
            const AInOkResult result = ApplyAInEdit(c.working, c.typed);
            EXPECT_EQ(result.failure, c.failure) << c.what;
        }
    });
}

TEST(ApplyAInEditTest, FractionsAreStoredWholeWithPointOrComma) {
    // The same values typed with points and with commas. All of them are exact in binary float, so
    // each is compared exactly.
    for (const AInTyped& typed :
         {AInTyped{2, "0.5", "9.75", "-10.5", "99.75", "0.25"}, AInTyped{2, "0,5", "9,75", "-10,5", "99,75", "0,25"}}) {
        InEachLocale([&] {
            const AInOkResult result = ApplyAInEdit(AIn(2, 0, 10, -1, 100), typed);
            ASSERT_FALSE(result.failure) << typed.low.toStdString();
            EXPECT_EQ(result.copy.lowValue, 0.5f);
            EXPECT_EQ(result.copy.highValue, 9.75f);
            EXPECT_EQ(result.copy.min, -10.5f);
            EXPECT_EQ(result.copy.max, 99.75f);
            EXPECT_EQ(result.copy.correction, 0.25f);
        });
    }
}

TEST(ApplyAInEditTest, AcceptedEditStoresEveryFieldAndKeepsTheOtherBytes) {
    const AInParams working = AIn(2, 0, 10, -1, 14);
    // Low -5.5 fits -99..stored high 10. High 250 lies above the new low. MIN -2 fits -99..stored
    // MAX 14. MAX 260.5 lies above the new MIN.
    const AInOkResult result = ApplyAInEdit(working, {1, "-5,5", "250", "-2", "260.5", "1,25"});
    ASSERT_FALSE(result.failure);
    EXPECT_EQ(result.copy.mode, 1);
    EXPECT_FLOAT_EQ(result.copy.lowValue, -5.5f);
    EXPECT_FLOAT_EQ(result.copy.highValue, 250.0f);
    EXPECT_FLOAT_EQ(result.copy.min, -2.0f);
    EXPECT_FLOAT_EQ(result.copy.max, 260.5f);
    EXPECT_FLOAT_EQ(result.copy.correction, 1.25f);
    EXPECT_EQ(result.copy.calCode, 0x4321);
    EXPECT_EQ(0, std::memcmp(result.copy.reserved, working.reserved, sizeof working.reserved));
}

TEST(ApplyAInEditTest, FailureKeepsTheFieldsCheckedBeforeIt) {
    // Low 1 and high 100 pass, then MIN 50 is refused against the stored MAX 14. Mode, low and
    // high are already in the copy, while MIN and MAX keep the stored -1 and 14.
    const AInOkResult result = ApplyAInEdit(AIn(2, 0, 10, -1, 14), {0, "1", "100", "50", "60", "0"});
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failure->controlId, 1073);
    EXPECT_EQ(result.copy.mode, 0);
    EXPECT_FLOAT_EQ(result.copy.lowValue, 1.0f);
    EXPECT_FLOAT_EQ(result.copy.highValue, 100.0f);
    EXPECT_FLOAT_EQ(result.copy.min, -1.0f);
    EXPECT_FLOAT_EQ(result.copy.max, 14.0f);
}

// Per these cases, only 11 and 12 count as digital. Code 13 and 65535 count as analog, so 13→11
// and 65535→12 warn, while 13→0 does not. A change within one side, or no change, gives no
// warning.
TEST(SensorTypeChangeWarningTest, OnlyChangesBetweenDigitalAndOtherTypesWarn) {
    const QString toDigital =
        QStringLiteral("При смене типа датчика\nс аналогового на цифровой\nнеобходима перезагрузка контроллера");
    const QString toAnalog =
        QStringLiteral("При смене типа датчика\nс цифрового на аналоговый\nнеобходима перезагрузка контроллера");
    const struct {
        uint16_t from, to;
        std::optional<QString> warning;
    } cases[] = {
        {7, 11, toDigital},        // NTC 10k_A to DS18B20
        {11, 12, std::nullopt},    // DS18B20 to DS18S20
        {13, 11, toDigital},       // Дискр. вход DIN to DS18B20
        {12, 15, toAnalog},        // DS18S20 to Pt100 (1,385)
        {11, 11, std::nullopt},    {0, 15, std::nullopt},  {11, 65535, toAnalog}, {65535, 12, toDigital},
        {13, 0, std::nullopt},
    };
    // The message names the pair of codes that failed, as from->to.
    for (const auto& c : cases) EXPECT_EQ(SensorTypeChangeWarning(c.from, c.to), c.warning) << c.from << "->" << c.to;
}

}  // namespace
}  // namespace rkv::test
