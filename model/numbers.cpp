#include "model/numbers.h"

#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace rkv {

namespace {

bool IsSpace(QChar c) {
    // The white space a C number reader skips.
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

qsizetype SkipSpace(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && IsSpace(text.at(i))) ++i;
    return i;
}

// Whether a decimal number that does not fit a double is too large rather
// than too small: the power of ten of its leading digit plus its exponent.
bool OverflowsDouble(const char* p, const char* end) {
    long long lead = 0;  // power of ten of the first non-zero digit
    bool nonZero = false;
    bool point = false;
    for (; p != end && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            point = true;
        } else if (point) {
            if (!nonZero) {
                --lead;
                nonZero = *p != '0';
            }
        } else if (nonZero) {
            ++lead;
        } else {
            nonZero = *p != '0';
        }
    }
    long long exponent = 0;
    if (p != end) {
        ++p;  // the 'e'
        const bool negative = p != end && *p == '-';
        if (p != end && (*p == '-' || *p == '+')) ++p;
        for (; p != end && *p >= '0' && *p <= '9'; ++p)
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (*p - '0');
        if (negative) exponent = -exponent;
    }
    return lead + exponent > 0;
}

}  // namespace

int ReadDecimalInt(const QString& text) {
    qsizetype i = SkipSpace(text);
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (text.at(i).unicode() - u'0');
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

float ReadDecimalFloat(const QString& text) {
    // Only the characters a decimal number can hold are collected (a comma as
    // the point), so no hexadecimal form, "inf" or "nan" is ever read.
    std::string ascii;
    for (qsizetype i = SkipSpace(text); i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u',')
            ascii.push_back('.');
        else if ((c >= u'0' && c <= u'9') || c == u'.' || c == u'+' || c == u'-' || c == u'e' || c == u'E')
            ascii.push_back(static_cast<char>(c.unicode()));
        else
            break;
    }
    const char* first = ascii.data();
    const char* const last = first + ascii.size();
    // from_chars takes no '+' and the sign is one character: "+-5" is no number.
    bool negative = false;
    if (first != last && (*first == '+' || *first == '-')) {
        negative = *first == '-';
        ++first;
    }
    if (first == last || *first == '+' || *first == '-') return 0.0f;

    double value = 0.0;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (error == std::errc::invalid_argument) return 0.0f;
    if (error == std::errc::result_out_of_range)
        value = OverflowsDouble(first, end) ? std::numeric_limits<double>::infinity() : 0.0;
    if (negative) value = -value;
    if (std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()))
        return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

QByteArray FixedAscii(double value, int decimals) {
    if (decimals < 0) decimals = 0;
    // The largest double in fixed notation: 309 digits, a sign, a point and
    // the decimals.
    char buffer[320 + 64];
    if (decimals > 64) decimals = 64;
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return QByteArray("?");
    return QByteArray(buffer, static_cast<qsizetype>(result.ptr - buffer));
}

QString FixedText(double value, int decimals) { return QString::fromLatin1(FixedAscii(value, decimals)); }

QString GroupedDigits(qint64 count) {
    const QString digits = QString::number(count < 0 ? -static_cast<quint64>(count) : static_cast<quint64>(count));
    QString text = count < 0 ? QStringLiteral("-") : QString();
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += QLatin1Char(' ');
        text += digits[i];
    }
    return text;
}

QString CountText(qint64 count, const char* one, const char* few, const char* many) {
    const quint64 n = count < 0 ? -static_cast<quint64>(count) : static_cast<quint64>(count);
    const quint64 lastTwo = n % 100, last = n % 10;
    const char* word = (lastTwo >= 11 && lastTwo <= 14) ? many : last == 1 ? one : (last >= 2 && last <= 4) ? few : many;
    return GroupedDigits(count) + QLatin1Char(' ') + QString::fromUtf8(word);
}

void UseCNumericLocale() { std::setlocale(LC_NUMERIC, "C"); }

}  // namespace rkv
