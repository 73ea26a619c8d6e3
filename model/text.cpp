#include "model/text.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <cstring>

namespace rkv {

namespace {

// Table k gives the register change of a byte followed by k zero bytes, so
// that eight bytes are taken in one step (a firmware image is 1 MiB).
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr CrcTables MakeCrcTables() {
    CrcTables tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        tables[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
        for (size_t k = 1; k < 8; ++k) tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFFu];
    return tables;
}

constexpr CrcTables kCrcTables = MakeCrcTables();
constexpr const std::array<uint32_t, 256>& kCrcTable = kCrcTables[0];

// Unicode code points of Windows-1251 bytes 0x80-0xBF; 0xC0-0xFF are А-я,
// U+0410-U+044F. The byte 0x98 has no character in the code page; it reads as
// the control character U+0098 (as the WHATWG encoding standard and Windows
// read it) and that character writes back as 0x98, so every byte a module
// text holds survives being shown and written back.
constexpr char16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

}  // namespace

uint32_t Crc32Continue(uint32_t crc, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    const auto& t = kCrcTables;
    // Eight bytes a step: the first four fold into the register (the host is
    // little-endian, as the records require), the other four look up alone.
    for (; size >= 8; size -= 8, p += 8) {
        uint32_t low = 0;
        uint32_t high = 0;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + 4, 4);
        low ^= crc;
        crc = t[7][low & 0xFFu] ^ t[6][(low >> 8) & 0xFFu] ^ t[5][(low >> 16) & 0xFFu] ^ t[4][low >> 24] ^
              t[3][high & 0xFFu] ^ t[2][(high >> 8) & 0xFFu] ^ t[1][(high >> 16) & 0xFFu] ^ t[0][high >> 24];
    }
    for (; size != 0; --size, ++p) crc = kCrcTable[(crc ^ *p) & 0xFFu] ^ (crc >> 8);
    return crc;
}

uint32_t Crc32(const void* data, size_t size) { return Crc32Continue(kCrc32Init, data, size); }

void ToDeviceText(const QString& text, char* out, size_t limit) {
    size_t n = 0;
    // One byte per character: a character outside the basic plane is a
    // surrogate pair in the text but one character with one code.
    for (qsizetype i = 0; i < text.size() && n < limit; ++i) {
        char32_t u = text.at(i).unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            u = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        out[n++] = EncodeCp1251Char(u);
    }
    out[n] = '\0';
}

QByteArray FieldBytes(const char* field, size_t width) {
    const void* nul = std::memchr(field, 0, width);
    const size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - field) : width;
    return QByteArray(field, static_cast<qsizetype>(length));
}

void PutFieldText(char* field, size_t width, const char* text) {
    if (width == 0) return;
    std::memset(field, 0, width);
    std::memcpy(field, text, std::min(std::strlen(text), width - 1));
}

QString DecodeCp1251(const QByteArray& bytes) {
    QString result;
    result.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<uint8_t>(c);
        if (b < 0x80)
            result.append(QChar(static_cast<char16_t>(b)));
        else if (b >= 0xC0)
            result.append(QChar(static_cast<char16_t>(0x0410 + (b - 0xC0))));
        else
            result.append(QChar(kCp1251High[b - 0x80]));
    }
    return result;
}

QString FieldText(const char* field, size_t width) { return DecodeCp1251(FieldBytes(field, width)); }

char EncodeCp1251Char(char32_t u) {
    if (u < 0x80)
        return static_cast<char>(u);
    if (u >= 0x0410 && u <= 0x044F)
        return static_cast<char>(u - 0x0410 + 0xC0);
    for (int i = 0; i < 64; ++i) {
        if (kCp1251High[i] == u)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

QByteArray EncodeCp1251(const QString& text) {
    QByteArray result;
    result.reserve(text.size());
    for (QChar ch : text) result.append(EncodeCp1251Char(ch.unicode()));
    return result;
}

namespace {

bool ActsOnTerminal(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

QString VisibleText(const QString& text) {
    const auto needsEscape = [&](qsizetype i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate()) return i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate();
        if (c.isLowSurrogate()) return i == 0 || !text.at(i - 1).isHighSurrogate();
        return ActsOnTerminal(c.unicode());
    };
    qsizetype first = 0;
    while (first < text.size() && !needsEscape(first)) ++first;
    if (first == text.size()) return text;
    QString out = text.left(first);
    out.reserve(text.size() + 16);
    for (qsizetype i = first; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (!needsEscape(i))
            out += QChar(c);
        else if (c == u'\n')
            out += QLatin1String("\\n");
        else if (c == u'\r')
            out += QLatin1String("\\r");
        else if (c == u'\t')
            out += QLatin1String("\\t");
        else if (c < 0x80)
            out += QStringLiteral("\\x%1").arg(static_cast<unsigned>(c), 2, 16, QLatin1Char('0'));
        else
            out += QStringLiteral("\\u%1").arg(static_cast<unsigned>(c), 4, 16, QLatin1Char('0'));
    }
    return out;
}

QString VisibleLines(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) line = VisibleText(line);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace rkv
