// The shared number readers and range messages of the pages and editors, in
// the C locale and under a Russian desktop's locale, whose C library writes
// a decimal comma.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/locale_guard.h"
#include "rules/value_rules.h"

namespace rkv::test {
namespace {

// Checks the number readers and range-message builders shared by the pages and editors. The reader
// tables run inside InEachLocale, so the same text must give the same value whichever decimal
// separator the C library's locale writes. IntCase and FloatCase rows pair input text with the
// expected value. The range tests check that values on the bounds give no message and values
// outside get one fixed text.
struct IntCase {
    const char* text;
    int expected;
};

// Leading whitespace is skipped and one sign is allowed directly before the digits, so " - 3" and
// "+-3" give 0. Reading stops at the first non-digit ("3.9" gives 3, "1 2" gives 1). Values past
// the int range clamp to INT_MAX or INT_MIN, and text without digits gives 0.
TEST(ReadDecimalIntTest, ReadsSignAndDigitsUpToTheFirstOtherCharacter) {
    const IntCase cases[] = {
        {"", 0},          {"abc", 0},       {"42", 42},          {"  42", 42},        {"\t\n 7", 7},
        {"+7", 7},        {"-13", -13},     {"12abc", 12},       {"1 2", 1},          {"-", 0},
        {"+-3", 0},       {" - 3", 0},      {"240", 240},        {"0241", 241},       {"3.9", 3},
        {"2147483647", 2147483647},         {"2147483648", 2147483647},
        {"-2147483648", -2147483647 - 1},   {"-99999999999999999999", -2147483647 - 1},
    };
    InEachLocale([&] {
        for (const IntCase& c : cases) EXPECT_EQ(ReadDecimalInt(QString::fromUtf8(c.text)), c.expected) << c.text;
    });
}

struct FloatCase {
    const char* text;
    float expected;
};

// Point and comma both work in each locale, but only the first one counts, so "1,5,3" gives 1.5.
// An exponent is read, an empty exponent is ignored ("1e" gives 1), and "1e-50" underflows a float
// to 0. Two signs give 0.
TEST(ReadDecimalFloatTest, ReadsPointOrCommaAndGivesZeroWithoutANumber) {
    const FloatCase cases[] = {
        {"", 0.0f},        {"abc", 0.0f},      {"-", 0.0f},        {"2.5", 2.5f},     {"2,5", 2.5f},
        {" -3.25", -3.25f}, {"-3,25", -3.25f},  {"12abc", 12.0f},   {",5", 0.5f},      {"100.00", 100.0f},
        {"1e2", 100.0f},   {"+7", 7.0f},       {"1,5,3", 1.5f},    {"\t-70", -70.0f}, {"5 6", 5.0f},
        {"Ж12", 0.0f},      {"9.99", 9.99f},    {"10.01", 10.01f},  {"-0.5", -0.5f},   {"-10.5", -10.5f},
        {"99.75", 99.75f}, {"0.25", 0.25f},    {"0,25", 0.25f},    {".5", 0.5f},      {"5.", 5.0f},
        {"-.5", -0.5f},    {"+-3", 0.0f},      {"--3", 0.0f},      {"1e", 1.0f},      {"2.5e-1", 0.25f},
        {"1,5e1", 15.0f},  {"1e-50", 0.0f},
    };
    InEachLocale([&] {
        for (const FloatCase& c : cases)
            EXPECT_FLOAT_EQ(ReadDecimalFloat(QString::fromUtf8(c.text)), c.expected) << c.text;
    });
}

// Mantissa and exponent combine before the limit is applied: 0.0000001e400 is 1e393 and becomes
// infinity, while 1000e-400 is 1e-397 and becomes 0.
TEST(ReadDecimalFloatTest, ValuesBeyondAFloatReadAsInfinityAndTinyOnesAsZero) {
    InEachLocale([] {
        const float inf = std::numeric_limits<float>::infinity();
        EXPECT_EQ(ReadDecimalFloat(QStringLiteral("1e39")), inf);
        EXPECT_EQ(ReadDecimalFloat(QStringLiteral("1e999")), inf);
        EXPECT_EQ(ReadDecimalFloat(QStringLiteral("-1e999")), -inf);
        EXPECT_EQ(ReadDecimalFloat(QString(400, QLatin1Char('9'))), inf);
        EXPECT_EQ(ReadDecimalFloat(QStringLiteral("0.000001e-999")), 0.0f);
        EXPECT_EQ(ReadDecimalFloat(QStringLiteral("0,") + QString(400, QLatin1Char('0')) + QStringLiteral("1")), 0.0f);
        EXPECT_EQ(ReadDecimalFloat(QStringLiteral("0.0000001e400")), inf);
        EXPECT_EQ(ReadDecimalFloat(QStringLiteral("1000e-400")), 0.0f);
    });
}

// Named values and hex are not special: "0x10" reads the leading 0 and stops at x.
TEST(ReadDecimalFloatTest, NeverReadsNamedValues) {
    InEachLocale([] {
        for (const char* text : {"nan", "inf", "-inf", "0x10", "infinity"})
            EXPECT_TRUE(std::isfinite(ReadDecimalFloat(QString::fromUtf8(text)))) << text;
        EXPECT_FLOAT_EQ(ReadDecimalFloat(QStringLiteral("0x10")), 0.0f);
    });
}

// Bounds are inclusive. The long long argument keeps 4294967297 (2^32 + 1) from wrapping to 1,
// which would fall inside the range.
TEST(ByteRangeMessageTest, BoundsPassAndValuesOutsideGetTheExactMessage) {
    const QString name = QStringLiteral("Адрес Modbus");
    EXPECT_FALSE(ByteRangeMessage(name, 1, 1, 240));
    EXPECT_FALSE(ByteRangeMessage(name, 240, 1, 240));
    const QString expected = QStringLiteral("Значение <Адрес Modbus> должно быть в диапазоне:\n от 1  до  240");
    for (long long value : {0LL, 241LL, 300LL, -1LL, 4294967297LL}) {
        const auto message = ByteRangeMessage(name, value, 1, 240);
        ASSERT_TRUE(message) << value;
        EXPECT_EQ(*message, expected) << value;
    }
    EXPECT_EQ(ByteRangeMessage(QStringLiteral("Задержка ответа"), 21, 0, 20),
              QStringLiteral("Значение <Задержка ответа> должно быть в диапазоне:\n от 0  до  20"));
}

void FloatRangeMessages();

TEST(FloatRangeMessageTest, BoundsPrintWithoutDecimals) {
    InEachLocale([] { FloatRangeMessages(); });
}

// Bounds are inclusive and printed as whole numbers, so -100.25 shows as -100. NaN and infinity
// both get the message rather than passing the range test.
void FloatRangeMessages() {
    const QString name = QStringLiteral("MIN допустимое");
    EXPECT_FALSE(FloatRangeMessage(name, -70.0f, -70.0f, 150.0f));
    EXPECT_FALSE(FloatRangeMessage(name, 150.0f, -70.0f, 150.0f));
    EXPECT_EQ(FloatRangeMessage(name, -80.0f, -70.0f, 150.0f),
              QStringLiteral("Значение <MIN допустимое> должно быть в диапазоне:\n от -70  до  150"));
    EXPECT_EQ(FloatRangeMessage(name, 150.01f, -70.0f, 150.0f),
              QStringLiteral("Значение <MIN допустимое> должно быть в диапазоне:\n от -70  до  150"));
    EXPECT_EQ(FloatRangeMessage(QStringLiteral("MAX допустимое"), 130.0f, -100.25f, 125.0f),
              QStringLiteral("Значение <MAX допустимое> должно быть в диапазоне:\n от -100  до  125"));
    EXPECT_TRUE(FloatRangeMessage(name, std::numeric_limits<float>::quiet_NaN(), -70.0f, 150.0f));
    EXPECT_TRUE(FloatRangeMessage(name, std::numeric_limits<float>::infinity(), -70.0f, 150.0f));
}

}  // namespace
}  // namespace rkv::test
