#ifdef _WIN32
#define NOMINMAX
#include <windows.h>
#endif
#include <gtest/gtest.h>

#include <QStringDecoder>
#include <cstring>
#include <vector>

#include "model/text.h"

namespace rkv {
namespace {

TEST(Crc32, CheckValues) {
    EXPECT_EQ(Crc32("123456789", 9), 0x340BC6D9u);
    EXPECT_EQ(Crc32("abc", 3), 0xCADBBE3Du);
    EXPECT_EQ(Crc32("", 0), 0xFFFFFFFFu);
}

TEST(Crc32, ContinuationOverPartsEqualsWhole) {
    uint8_t data[1000];
    for (size_t i = 0; i < sizeof data; ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
    const uint32_t whole = Crc32(data, sizeof data);
    for (size_t split : {size_t{0}, size_t{1}, size_t{20}, size_t{500}, size_t{999}, size_t{1000}}) {
        const uint32_t first = Crc32(data, split);
        EXPECT_EQ(Crc32Continue(first, data + split, sizeof data - split), whole) << "split at " << split;
    }
}

// Bit by bit, as the polynomial defines it: the table form must agree at
// every length and alignment (8-byte steps and the bytes after them).
TEST(Crc32, AgreesWithTheBitwiseDefinitionAtEveryLengthAndOffset) {
    uint8_t data[80];
    for (size_t i = 0; i < sizeof data; ++i) data[i] = static_cast<uint8_t>(i * 131 + 17);
    for (size_t offset = 0; offset < 8; ++offset) {
        for (size_t length = 0; offset + length <= sizeof data; ++length) {
            uint32_t reference = 0xFFFFFFFFu;
            for (size_t i = 0; i < length; ++i) {
                reference ^= data[offset + i];
                for (int bit = 0; bit < 8; ++bit) reference = (reference & 1u) ? (reference >> 1) ^ 0xEDB88320u : reference >> 1;
            }
            ASSERT_EQ(Crc32(data + offset, length), reference) << "offset " << offset << ", length " << length;
        }
    }
}

struct DeviceTextCase {
    const char16_t* text;
    size_t limit;
    std::vector<uint8_t> expected;  // written bytes including the NUL
};

class DeviceText : public ::testing::TestWithParam<DeviceTextCase> {};

TEST_P(DeviceText, EncodesAndTerminates) {
    const DeviceTextCase& c = GetParam();
    char out[64];
    std::memset(out, 0x55, sizeof out);
    ToDeviceText(QString::fromUtf16(c.text), out, c.limit);
    for (size_t i = 0; i < c.expected.size(); ++i)
        EXPECT_EQ(static_cast<uint8_t>(out[i]), c.expected[i]) << "byte " << i;
    // Nothing is written after the NUL.
    EXPECT_EQ(static_cast<uint8_t>(out[c.expected.size()]), 0x55);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceText,
    ::testing::Values(DeviceTextCase{u"Ab 1", 10, {'A', 'b', ' ', '1', 0}},
                      DeviceTextCase{u"Ая", 10, {0xC0, 0xFF, 0}},
                      DeviceTextCase{u"№5", 10, {0xB9, '5', 0}},
                      // The rest of Windows-1251 keeps its codes too.
                      DeviceTextCase{u"Ёлка", 10, {0xA8, 0xEB, 0xEA, 0xE0, 0}},
                      DeviceTextCase{u"ё—«»–€", 10, {0xB8, 0x97, 0xAB, 0xBB, 0x96, 0x88, 0}},
                      DeviceTextCase{u"ЂЇєЎ°\u00A0", 10, {0x80, 0xAF, 0xBA, 0xA1, 0xB0, 0xA0, 0}},
                      DeviceTextCase{u"Привет", 3, {0xCF, 0xF0, 0xE8, 0}},
                      // Characters outside the code page become '?', whatever
                      // their low 8 bits (Ł is U+0141, ĸ U+0138: 0x41 'A' and
                      // 0x38 '8' must not appear).
                      DeviceTextCase{u"ŁĸÿЀ漢", 10, {'?', '?', '?', '?', '?', 0}},
                      // A character outside the basic plane (U+1F642) is one
                      // character, one '?', and counts once.
                      DeviceTextCase{u"a\U0001F642b", 10, {'a', '?', 'b', 0}},
                      DeviceTextCase{u"\U0001F642\U0001F642\U0001F642", 2, {'?', '?', 0}},
                      DeviceTextCase{u"\U0001D4B3\u0416", 2, {'?', 0xC6, 0}},
                      // A lone surrogate stays one character of its own.
                      DeviceTextCase{u"\xD83Dx", 5, {'?', 'x', 0}},
                      DeviceTextCase{u"", 5, {0}},
                      DeviceTextCase{u"abc", 0, {0}}));

TEST(FieldBytes, StopsAtNulOrFieldEnd) {
    const char withNul[8] = {'a', 'b', 0, 'x', 'y', 0, 0, 0};
    EXPECT_EQ(FieldBytes(withNul, sizeof withNul), QByteArray("ab"));
    // Two adjacent fields without a NUL: the reader never runs into the next one.
    const char fields[2][4] = {{'w', 'x', 'y', 'z'}, {'N', 'E', 'X', 'T'}};
    EXPECT_EQ(FieldBytes(fields[0], 4), QByteArray("wxyz"));
    EXPECT_EQ(FieldText(fields[0], 4), QStringLiteral("wxyz"));
}

// An independent decoder of one Windows-1251 text: the system's own code
// page on Windows (the Qt built for it carries no ICU), Qt's converter elsewhere.
QString ReferenceCp1251(const QByteArray& bytes) {
#ifdef _WIN32
    wchar_t wide[8];
    const int n = MultiByteToWideChar(1251, 0, bytes.data(), static_cast<int>(bytes.size()), wide, 8);
    return QString::fromWCharArray(wide, n);
#else
    QStringDecoder reference("windows-1251");
    if (!reference.isValid()) return QStringLiteral("(this Qt build has no Windows-1251 converter)");
    return reference.decode(bytes);
#endif
}

TEST(Cp1251, DecodingMatchesAnIndependentConverterOverAllBytes) {
    for (int b = 1; b < 256; ++b) {
        if (b == 0x98) continue;  // undefined in the code page; converters differ
        const QByteArray byte(1, static_cast<char>(b));
        EXPECT_EQ(DecodeCp1251(byte), ReferenceCp1251(byte)) << "byte 0x" << std::hex << b;
    }
}

TEST(Cp1251, EncodeIsInverseOfDecode) {
    for (int b = 1; b < 256; ++b) {
        if (b == 0x98) continue;
        const QByteArray byte(1, static_cast<char>(b));
        EXPECT_EQ(EncodeCp1251(DecodeCp1251(byte)), byte) << "byte 0x" << std::hex << b;
    }
    EXPECT_EQ(EncodeCp1251(QStringLiteral("€漢")), QByteArray("\x88?"));
}

TEST(Cp1251, UnassignedByteReadsAsItsControlCharacter) {
    EXPECT_EQ(DecodeCp1251(QByteArray("\x98")), QString(QChar(char16_t{0x0098})));
    EXPECT_EQ(EncodeCp1251(QString(QChar(char16_t{0x0098}))), QByteArray("\x98"));
}

// What a module holds survives being shown and written back: every non-zero
// byte, decoded as the pages show it and encoded as they write it, comes back
// as itself; all 255 in one text do too.
TEST(Cp1251, EveryByteRoundTripsThroughDeviceText) {
    QByteArray all;
    for (int b = 1; b < 256; ++b) {
        const QByteArray byte(1, static_cast<char>(b));
        char out[2] = {0x55, 0x55};
        ToDeviceText(DecodeCp1251(byte), out, 1);
        EXPECT_EQ(static_cast<uint8_t>(out[0]), b) << "byte 0x" << std::hex << b;
        EXPECT_EQ(out[1], '\0') << "byte 0x" << std::hex << b;
        all.append(byte);
    }
    std::vector<char> out(all.size() + 1, 0x55);
    ToDeviceText(DecodeCp1251(all), out.data(), static_cast<size_t>(all.size()));
    EXPECT_EQ(QByteArray(out.data(), all.size()), all);
    EXPECT_EQ(out.back(), '\0');
}

TEST(Cp1251, RussianTextRoundTripsThroughDeviceText) {
    const QString text = QStringLiteral("Датчик №3 в котельной");
    char out[48];
    ToDeviceText(text, out, 47);
    EXPECT_EQ(FieldText(out, sizeof out), text);
}

// Hostile texts as a module, a file or a network peer may send them, and
// what a terminal is given instead.
struct HostileText {
    const char* name;
    QString text;
    QString visible;
};

std::vector<HostileText> HostileTexts() {
    return {
        {"concealed text", QStringLiteral("Vendor\x1b[8m"), QStringLiteral(R"(Vendor\x1b[8m)")},
        {"window title", QStringLiteral("\x1b]0;title\x07rest"), QStringLiteral(R"(\x1b]0;title\x07rest)")},
        {"carriage return", QStringLiteral("ok\rFAIL"), QStringLiteral(R"(ok\rFAIL)")},
        {"line feed in a field", QStringLiteral("a\nb"), QStringLiteral(R"(a\nb)")},
        {"tab", QStringLiteral("a\tb"), QStringLiteral(R"(a\tb)")},
        {"NUL", QStringView(u"a\0b", 3).toString(), QStringLiteral(R"(a\x00b)")},
        {"backspaces", QStringLiteral("good\b\b\b\bbad!"), QStringLiteral(R"(good\x08\x08\x08\x08bad!)")},
        {"DEL", QStringLiteral("x\x7fy"), QStringLiteral(R"(x\x7fy)")},
        {"C1 CSI", QStringLiteral("\u009b31mred"), QStringLiteral(R"(\u009b31mred)")},
        {"C1 from the code page's gap", QStringLiteral("\u0098"), QStringLiteral(R"(\u0098)")},
        {"bidi override", QStringLiteral("abc\u202Efed"), QStringLiteral(R"(abc\u202efed)")},
        {"bidi isolate", QStringLiteral("\u2067x\u2069"), QStringLiteral(R"(\u2067x\u2069)")},
        {"right-to-left mark", QStringLiteral("1\u200F2"), QStringLiteral(R"(1\u200f2)")},
        {"line separator", QStringLiteral("a\u2028b"), QStringLiteral(R"(a\u2028b)")},
        {"unpaired surrogate", QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"), QStringLiteral(R"(a\ud800b)")},
        {"Cyrillic stays", QStringLiteral("Котельная №2 — подача «Т1»"), QStringLiteral("Котельная №2 — подача «Т1»")},
        {"replacement character stays", QStringLiteral("a\uFFFDb"), QStringLiteral("a\uFFFDb")},
        {"a character outside the basic plane stays", QStringLiteral("t\U0001F321"), QStringLiteral("t\U0001F321")},
        {"backslash stays", QStringLiteral(R"(C:\cfg\x1b)"), QStringLiteral(R"(C:\cfg\x1b)")},
        {"markup stays", QStringLiteral("<h1><font color=red>X</font></h1>"),
         QStringLiteral("<h1><font color=red>X</font></h1>")},
        {"empty", QString(), QString()},
    };
}

// Whether a terminal would act on any character of `text` rather than print it.
bool HasTerminalControl(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate() || c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph || c.direction() == QChar::DirLRE ||
            c.direction() == QChar::DirRLE || c.direction() == QChar::DirLRO || c.direction() == QChar::DirRLO ||
            c.direction() == QChar::DirPDF || c.direction() == QChar::DirLRI || c.direction() == QChar::DirRLI ||
            c.direction() == QChar::DirFSI || c.direction() == QChar::DirPDI || c.unicode() == 0x200E ||
            c.unicode() == 0x200F || c.unicode() == 0x061C)
            return true;
    }
    return false;
}

TEST(VisibleText, HostileTextsAreShownAsEscapes) {
    for (const HostileText& c : HostileTexts()) {
        const QString shown = VisibleText(c.text);
        EXPECT_EQ(shown, c.visible) << c.name;
        EXPECT_FALSE(HasTerminalControl(shown)) << c.name;
        // Shown once more, an escape is plain text and stays as it is.
        EXPECT_EQ(VisibleText(shown), shown) << c.name;
    }
}

TEST(VisibleText, EveryControlCharacterIsEscaped) {
    for (char16_t u = 0; u < 0x100; ++u) {
        const QString shown = VisibleText(QString(QChar(u)));
        EXPECT_FALSE(HasTerminalControl(shown)) << "U+" << std::hex << unsigned(u);
        const bool control = QChar(u).category() == QChar::Other_Control;
        EXPECT_EQ(shown == QString(QChar(u)), !control) << "U+" << std::hex << unsigned(u);
    }
}

TEST(VisibleText, LinesKeepTheirEndsAndEscapeTheRest) {
    EXPECT_EQ(VisibleLines(QStringLiteral("Файл a.cfg:\x1b[2J\nстрока\r\n")),
              QStringLiteral("Файл a.cfg:\\x1b[2J\nстрока\\r\n"));
    EXPECT_EQ(VisibleLines(QStringLiteral("one\ntwo")), QStringLiteral("one\ntwo"));
}

}  // namespace
}  // namespace rkv
