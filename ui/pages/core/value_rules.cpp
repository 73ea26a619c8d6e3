/*
 * Reads numbers from edit text leniently, taking the leading number and ignoring what follows it.
 * Also builds the messages shown when a value falls outside inclusive bounds.
 */
#include "ui/pages/core/value_rules.h"

#include <QByteArray>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace rkv {

namespace {

bool IsSpace(QChar c) {
    // The white space the C library's number readers skip.
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

}  // namespace

// Skips white space, takes one sign and the digits after it, and stops at the first other
// character. For example, "  -12abc" gives -12, and text with no digits gives 0.
int ReadDecimalInt(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && IsSpace(text.at(i))) ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        // Once the value passes INT_MAX + 1 it stops growing, so the long long cannot overflow.
        // The result is then clamped: "99999999999" gives INT_MAX, and "-2147483648" gives exactly
        // INT_MIN.
        if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (text.at(i).unicode() - u'0');
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

float ReadDecimalFloat(const QString& text) {
    // Only the characters a decimal number can hold are handed to strtod, so
    // no locale, hexadecimal form, "inf" or "nan" is ever read from an edit.
    QByteArray ascii;
    qsizetype i = 0;
    while (i < text.size() && IsSpace(text.at(i))) ++i;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A comma counts as a decimal point, so "1,5" becomes "1.5".
        if (c == u',') {
            ascii.append('.');
        } else if ((c >= u'0' && c <= u'9') || c == u'.' || c == u'+' || c == u'-' || c == u'e' || c == u'E') {
            ascii.append(static_cast<char>(c.unicode()));
        } else {
            break;
        }
    }
    if (ascii.isEmpty()) return 0.0f;
    errno = 0;
    // strtod reads the longest number at the start and ignores the rest, so "1.2.3" gives 1.2.
    const double value = std::strtod(ascii.constData(), nullptr);
    return static_cast<float>(value);
}

std::optional<QString> ByteRangeMessage(const QString& name, long long value, int low, int high) {
    if (low <= value && value <= high) return std::nullopt;
    return QStringLiteral("Значение <%1> должно быть в диапазоне:\n от %2  до  %3")
        .arg(name, QString::asprintf("%d", low), QString::asprintf("%d", high));
}

// The bounds are inclusive. A NaN value fails both comparisons and so gets the message. The bounds
// are printed with no decimals.
std::optional<QString> FloatRangeMessage(const QString& name, float value, float low, float high) {
    if (low <= value && value <= high) return std::nullopt;
    return QStringLiteral("Значение <%1> должно быть в диапазоне:\n от %2  до  %3")
        .arg(name, QString::asprintf("%.f", static_cast<double>(low)),
             QString::asprintf("%.f", static_cast<double>(high)));
}

}  // namespace rkv
