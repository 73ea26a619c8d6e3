// The program's number printer against the C library's "%.Nf" in the C
// locale, and both it and the reader under a Russian desktop's locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "model/numbers.h"
#include "tests/support/locale_guard.h"

namespace rkv::test {
namespace {

// What "%.<decimals>f" prints in the C locale.
std::string CPrintf(double value, int decimals) {
    // The reference is always printed in the C locale, so it uses a point whatever locale a test
    // has set.
    ScopedLocale c("C");
    // Enough for any finite double at up to three decimals: the largest has 309 digits before the
    // point.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

TEST(FixedTextTest, PrintsAsPrintfDoesInTheCLocale) {
    // Exact ties such as 2.5, 0.125 and -10.5, values stored just under a tie such as 1.005 and
    // 2.675, and signed zeros such as -0.0 and -1e-7 (which prints as -0.000 at three decimals)
    // make the printer follow the library's rounding digit for digit.
    const double values[] = {0.0,     -0.0,    2.5,     -2.5,     9.999,   10.005,   0.125,   0.375,
                             -10.5,   99.75,   0.25,    1e-7,     -1e-7,   123456.789, 3.4028234663852886e38,
                             -70.0,   200.0,   0.045,   1.005,    2.675,   -0.004999, 1e20};
    for (double value : values) {
        for (int decimals : {0, 1, 2, 3}) {
            const std::string expected = CPrintf(value, decimals);
            EXPECT_EQ(FixedAscii(value, decimals).toStdString(), expected) << value << " " << decimals;
            // FixedAscii and FixedText are both checked against the same text.
            EXPECT_EQ(FixedText(value, decimals), QString::fromStdString(expected)) << value << " " << decimals;
        }
    }
    // Every float the status can carry prints as printf prints it.
    for (int i = -20000; i <= 20000; i += 7) {
        // Values run from about -1250 to 1250 with float-rounded fractions; i = -20000 gives -1250
        // plus 0.001 × (-6), since -20000 % 13 is -6.
        const auto value = static_cast<double>(static_cast<float>(i) / 16.0f + 0.001f * static_cast<float>(i % 13));
        EXPECT_EQ(FixedAscii(value, 2).toStdString(), CPrintf(value, 2)) << value;
    }
}

TEST(FixedTextTest, NamedValuesAndWidths) {
    EXPECT_EQ(FixedText(std::numeric_limits<double>::infinity(), 2), QStringLiteral("inf"));
    EXPECT_EQ(FixedText(-std::numeric_limits<double>::infinity(), 2), QStringLiteral("-inf"));
    EXPECT_EQ(FixedText(std::numeric_limits<double>::quiet_NaN(), 2), QStringLiteral("nan"));
    // The largest double in fixed notation, with decimals, fits.
    const QByteArray largest = FixedAscii(-std::numeric_limits<double>::max(), 2);
    // The sign, 309 integer digits, the point and two decimals.
    EXPECT_EQ(largest.size(), 1 + 309 + 1 + 2);
    EXPECT_TRUE(largest.startsWith("-17976931348623157"));
    // A negative count gives no decimals, unlike printf, which takes a negative precision as
    // omitted; 2.5 then prints as the even neighbour 2.
    EXPECT_EQ(FixedText(2.5, -1), QStringLiteral("2"));
}

TEST(CountTextTest, GroupsDigitsAndAgreesTheNounInEachLocale) {
    const struct {
        qint64 count;
        const char* text;
    } cases[] = {{0, "0 ответов"},           {1, "1 ответ"},           {2, "2 ответа"},
                 {4, "4 ответа"},            {5, "5 ответов"},         {11, "11 ответов"},
                 {12, "12 ответов"},         {14, "14 ответов"},       {21, "21 ответ"},
                 {22, "22 ответа"},          {101, "101 ответ"},       {111, "111 ответов"},
                 {999, "999 ответов"},       {1000, "1 000 ответов"},  {1532, "1 532 ответа"},
                 {1001, "1 001 ответ"},      {12345, "12 345 ответов"}, {134060, "134 060 ответов"},
                 {1000000, "1 000 000 ответов"}, {-1532, "-1 532 ответа"}};
    // The same cases must hold in every locale InEachLocale sets.
    InEachLocale([&] {
        for (const auto& c : cases)
            EXPECT_EQ(CountText(c.count, "ответ", "ответа", "ответов"), QString::fromUtf8(c.text)) << c.count;
    });
    // The smallest qint64 has no positive counterpart, yet it still groups correctly.
    EXPECT_EQ(GroupedDigits(std::numeric_limits<qint64>::min()), QStringLiteral("-9 223 372 036 854 775 808"));
}

TEST(FixedTextTest, PrintsAPointUnderARussianLocale) {
    RussianLocale russian;
    // The C library itself writes a comma here: the printer must not ask it.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", 2.5);
    EXPECT_STREQ(buffer, "2,50");
    EXPECT_EQ(FixedText(2.5, 2), QStringLiteral("2.50"));
    EXPECT_EQ(FixedText(-10.5, 1), QStringLiteral("-10.5"));
    // Rounding 99.75 to no decimals carries through every digit.
    EXPECT_EQ(FixedText(99.75, 0), QStringLiteral("100"));
    EXPECT_EQ(FixedText(1234567.0, 2), QStringLiteral("1234567.00"));  // no digit grouping either
}

TEST(ReadDecimalTest, ReadsThePointAndTheCommaUnderARussianLocale) {
    RussianLocale russian;
    EXPECT_FLOAT_EQ(ReadDecimalFloat(QStringLiteral("2.5")), 2.5f);
    EXPECT_FLOAT_EQ(ReadDecimalFloat(QStringLiteral("2,5")), 2.5f);
    EXPECT_FLOAT_EQ(ReadDecimalFloat(QStringLiteral("-10.5")), -10.5f);
    // Only the digits before the space are read, so a grouped number is not read whole.
    EXPECT_EQ(ReadDecimalInt(QStringLiteral("1 234")), 1);
}

TEST(UseCNumericLocaleTest, SetsOnlyTheNumericCategoryToC) {
    RussianLocale russian;
    UseCNumericLocale();
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
    // The character-type category keeps the Russian locale.
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), kRussianLocale);
}

}  // namespace
}  // namespace rkv::test
