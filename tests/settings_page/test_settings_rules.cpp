// The settings page's rules: time zone, NTP server, Modbus RTU word, BACnet
// port and IP addresses.
#include <gtest/gtest.h>

#include <QByteArray>
#include <cstring>

#include "rules/settings_rules.h"
#include "rules/value_rules.h"

namespace rkv::test {
namespace {

// Checks the settings page's conversions against fixed tables of input and expected output. Typed
// time zones become normalised text plus an offset in seconds, and offsets become text again. NTP
// server names are checked character by character, and the Modbus RTU word is decoded and
// re-encoded. BACnet ports go from typed numbers to a field and back to text, IPv4 addresses go
// between octets and a 32-bit value, and text is written into a fixed 24-byte device field. Each
// row streams its input into failure output so a failing row can be told apart; each ZoneCase row
// holds typed text, expected shown text and expected seconds.
struct ZoneCase {
    const char* typed;
    const char* shown;
    int32_t seconds;
};

// Spaces anywhere are ignored and a UTC or GMT prefix is accepted. A missing sign means plus, and
// missing hours or minutes read as zero. A lone minute digit counts as minutes, so "05:5" gives
// 5*3600 + 5*60 = 18300. A minus on zero is kept, as in "-0:00".
TEST(ParseTimeZoneTest, AcceptedTextsGiveTheNormalisedTextAndSeconds) {
    const ZoneCase cases[] = {
        {"3", "+3:00", 10800},
        {"-3:30", "-3:30", -12600},
        {"+9:30", "+9:30", 34200},
        {"UTC+3", "+3:00", 10800},
        {"+:30", "+0:30", 1800},
        {"-0:00", "-0:00", 0},
        {"", "+0:00", 0},
        {"+14:59", "+14:59", 53940},
        {" - 3 : 30 ", "-3:30", -12600},
        {" + 9 : 3 0 ", "+9:30", 34200},
        {"GMT-12", "-12:00", -43200},
        {"14", "+14:00", 50400},
        {"3:", "+3:00", 10800},
        {"-", "-0:00", 0},
        {"05:5", "+5:05", 18300},
    };
    for (const ZoneCase& c : cases) {
        const std::optional<TimeZone> zone = ParseTimeZone(QString::fromUtf8(c.typed));
        // ASSERT stops the test at the first refused row, so zone-> below is never used on an
        // empty optional.
        ASSERT_TRUE(zone) << c.typed;
        EXPECT_EQ(zone->text, QString::fromUtf8(c.shown)) << c.typed;
        EXPECT_EQ(zone->offsetSeconds, c.seconds) << c.typed;
    }
}

// Refused rows cover hours above 14, minutes of 60 or more or of three digits, a second or
// trailing sign, minutes without hours, and a seconds part; "1 2 3" reads like "123", which is
// hours 123.
TEST(ParseTimeZoneTest, RefusedTexts) {
    for (const char* typed : {"+15", "123", "3:60", "3:123", "+-3", "3+", ":30", "3:30:00", "-15:00", "1 2 3",
                              "+3-", "3::", "9:99"})
        EXPECT_FALSE(ParseTimeZone(QString::fromUtf8(typed))) << typed;
}

TEST(TimeZoneTextTest, ShowsSignHoursAndMinutesDroppingSeconds) {
    const struct {
        int32_t seconds;
        const char* text;
    } cases[] = {
        {10800, "+3:00"},    {0, "+0:00"},      {-12600, "-3:30"},  {53940, "+14:59"},   {-1, "-0:00"},
        {3659, "+1:00"},     {-3661, "-1:01"},  {90000, "+25:00"},  {-2147483647 - 1, "-596523:14"},
    };
    // Seconds are dropped toward zero, so 3659 gives +1:00 and -3661 gives -1:01. The sign comes
    // from the whole value, so -1 gives -0:00. There is no range limit: 90000 gives +25:00.
    // INT32_MIN gives 596523 h 14 min (2147483648 - 596523*3600 = 848 s) without overflowing.
    for (const auto& c : cases) EXPECT_EQ(TimeZoneText(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

// Compared character for character, including the newline and the double space before the second
// bound.
TEST(TimeZoneTextTest, MessageIsExact) {
    EXPECT_EQ(TimeZoneMessage(),
              QStringLiteral("Недопустимое значение в <Часовой пояс> должно быть в диапазоне:\n от -14:00  до +14:00"));
}

TEST(CheckNtpServerTest, AllowsLowerLatinDigitsPointHyphenUnderscore) {
    // An empty name passes; CheckNtpServer returns an empty optional when a name is accepted and
    // the message otherwise.
    for (const char* name : {"", "pool.ntp.org", "ntp1.vniiftri.ru", "time-a_b.9", "abcdefghijklmnopqrstuvwxyz0123456789.-_"})
        EXPECT_FALSE(CheckNtpServer(QString::fromUtf8(name))) << name;
    const QString message =
        QStringLiteral("Недопустимый символ в <NTP сервер> должно быть в диапазоне:\n \"abcdefghijklmnopqrstuvwxyz0123456789.-_\"");
    // Upper case, spaces, non-Latin letters, colon and slash all give the same message, which
    // lists the whole allowed set.
    for (const char* name : {"Pool.ntp.org", "pool ntp", "время.ru", "ntp:123", "a/b", " pool"}) {
        const std::optional<QString> refused = CheckNtpServer(QString::fromUtf8(name));
        ASSERT_TRUE(refused) << name;
        EXPECT_EQ(*refused, message) << name;
    }
}

// The cases show the layout: baud in bits 0-2, parity in bits 4-5, stop in bit 6, delay in the
// high byte. Baud 7 falls back to 6, parity 3 falls back to 0, and delays above 20 become 20. For
// 0x0A62, the low byte 0x62 gives baud 2, parity 2 and stop 1, and the high byte gives 10.
TEST(RtuSettingsTest, DecodeMapsInvalidIndexesAndLimitsTheDelay) {
    const struct {
        uint16_t word;
        RtuSettings shown;
    } cases[] = {
        {0x0000, {0, 0, 0, 0}},
        {0x0007, {6, 0, 0, 0}},            // baud bits 7 show 115200
        {0x0030, {0, 0, 0, 0}},            // parity 3 shows NONE
        {0xC800, {0, 0, 0, 20}},           // delay 200 shows 20
        {0x1500, {0, 0, 0, 20}},           // 21 too
        {0x1400, {0, 0, 0, 20}},
        {0x0A62, {2, 2, 1, 10}},           // 9600, EVEN, two stop bits, 10 ms
        {0x0188, {0, 0, 0, 1}},            // bits 3 and 7 are ignored
        {0xFFFF, {6, 0, 1, 20}},
        {0x0515, {5, 1, 0, 5}},
    };
    for (const auto& c : cases) {
        const RtuSettings s = DecodeRtuSettings(c.word);
        EXPECT_EQ(s.baud, c.shown.baud) << std::hex << c.word;
        EXPECT_EQ(s.parity, c.shown.parity) << std::hex << c.word;
        EXPECT_EQ(s.stop, c.shown.stop) << std::hex << c.word;
        EXPECT_EQ(s.delay, c.shown.delay) << std::hex << c.word;
    }
}

TEST(RtuSettingsTest, EncodeBuildsTheWordWithBits3And7Clear) {
    EXPECT_EQ(EncodeRtuSettings({0, 0, 0, 0}), 0x0000);
    // The sum spells the layout out: baud, parity times 16, stop as 64, delay times 256.
    EXPECT_EQ(EncodeRtuSettings({6, 2, 1, 20}), 6 + 2 * 16 + 64 + 20 * 256);
    EXPECT_EQ(EncodeRtuSettings({3, 1, 0, 7}), 0x0713);
    // A word read with bits 3 and 7 set and a delay of 200 goes back clean and limited.
    EXPECT_EQ(EncodeRtuSettings(DecodeRtuSettings(0xC8FF)), 6 + 0 + 64 + 20 * 256);
    // Round-trips each valid combination, 7*3*2*4 = 168 of them, with delays covering both bounds.
    for (int baud = 0; baud <= 6; ++baud)
        for (int parity = 0; parity <= 2; ++parity)
            for (int stop = 0; stop <= 1; ++stop)
                for (int delay : {0, 1, 19, 20}) {
                    const RtuSettings s = DecodeRtuSettings(EncodeRtuSettings({baud, parity, stop, delay}));
                    EXPECT_EQ(s.baud, baud);
                    EXPECT_EQ(s.parity, parity);
                    EXPECT_EQ(s.stop, stop);
                    EXPECT_EQ(s.delay, delay);
                }
}

// The typed number is taken modulo 65536, so 70000 gives 70000 - 65536 = 4464 and -1 wraps to
// 65535. ReadDecimalInt stops at the first non-digit, so " 8080x" gives 8080.
TEST(BacnetPortTest, TypedNumberModulo65536) {
    const struct {
        const char* typed;
        uint32_t field;
    } cases[] = {
        {"47808", 47808}, {"70000", 4464}, {"65535", 65535}, {"65536", 0}, {"0", 0}, {"", 0}, {"-1", 65535},
        {" 8080x", 8080},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BacnetPortFromNumber(ReadDecimalInt(QString::fromUtf8(c.typed))), c.field) << c.typed;
    EXPECT_EQ(BacnetPortFromNumber(47808), 0xBAC0u);
}

// The 32-bit field is printed as a signed integer, so values with the top bit set show negative.
TEST(BacnetPortTest, ShownAsSignedDecimal) {
    EXPECT_EQ(BacnetPortText(47808), QStringLiteral("47808"));
    EXPECT_EQ(BacnetPortText(0), QStringLiteral("0"));
    EXPECT_EQ(BacnetPortText(0xFFFFFFFFu), QStringLiteral("-1"));
    EXPECT_EQ(BacnetPortText(0x80000000u), QStringLiteral("-2147483648"));
}

TEST(IpAddressTest, FirstOctetInTheHighByteBothWays) {
    const uint8_t octets[4] = {192, 168, 1, 236};
    EXPECT_EQ(IpFromOctets(octets), 0xC0A801ECu);
    uint8_t back[4] = {};
    IpToOctets(0xFFFFFF00u, back);
    EXPECT_EQ(back[0], 255);
    EXPECT_EQ(back[1], 255);
    EXPECT_EQ(back[2], 255);
    EXPECT_EQ(back[3], 0);
    IpToOctets(0x0A000007u, back);
    EXPECT_EQ(back[0], 10);
    EXPECT_EQ(back[3], 7);
    EXPECT_EQ(IpFromOctets(back), 0x0A000007u);
}

// Shorter text gets one NUL right after it and leaves the remaining bytes untouched. Text of
// exactly 24 characters fills the field with no NUL, and longer text is cut at 24. The non-Latin
// row expects seven bytes for seven characters.
TEST(EncodeDeviceFieldTest, TextNulAndFieldEnd) {
    const struct {
        QString text;
        QByteArray field;  // the 24 bytes after encoding over a field of 0x55
    } cases[] = {
        {QStringLiteral("pool.ntp.org"), QByteArray("pool.ntp.org") + '\0' + QByteArray(11, 0x55)},
        {QString(), QByteArray(1, '\0') + QByteArray(23, 0x55)},
        {QStringLiteral("Тест №1"), QByteArray("\xD2\xE5\xF1\xF2 \xB9" "1") + '\0' + QByteArray(16, 0x55)},
        {QString(23, u'a'), QByteArray(23, 'a') + '\0'},
        {QString(24, u'b'), QByteArray(24, 'b')},
        {QString(30, u'c'), QByteArray(24, 'c')},
    };
    for (const auto& c : cases) {
        // One guard byte before and one after the 24-byte field catch writes outside it.
        char guarded[26];
        std::memset(guarded, 0x55, sizeof guarded);
        guarded[25] = 0x77;  // the byte after the field must stay
        EncodeDeviceField(c.text, guarded + 1, 24);
        EXPECT_EQ(QByteArray(guarded + 1, 24), c.field) << c.text.toStdString();
        EXPECT_EQ(guarded[0], 0x55);
        EXPECT_EQ(guarded[25], 0x77);
    }
}

}  // namespace
}  // namespace rkv::test
