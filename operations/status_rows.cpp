/*
 * Turns one status read into a row for a recording or a monitor: CsvHeader and CsvRow for
 * spreadsheets, JsonRow for JSON Lines, TextRow for a terminal. Each CSV function looks up
 * DialectOf for its format itself, so the header, the rows and CsvFileStart agree only when
 * callers pass them one format. Numbers are built with '.', and the dialect's mark is swapped in
 * afterwards. A non-finite value becomes an empty CSV cell or a JSON null. Only text cells go
 * through CsvCell or JsonString.
 */
#include "operations/status_rows.h"

#include <charconv>
#include <cmath>

#include "model/numbers.h"
#include "model/status_channels.h"
#include "model/trend_cursor.h"

namespace rkv {

namespace {

// Quotes a text cell the way spreadsheets read it. "=SUM(A1)" becomes "'=SUM(A1)", and "a;b" under
// ';' is wrapped in quotes with any inner quote doubled. Number cells never pass here, since a
// negative value would gain the apostrophe.
QString CsvCell(const QString& text, char separator = kCsvSeparator) {
    QString cell = text;
    // A text that a spreadsheet would take for a formula stays a text.
    if (!cell.isEmpty() && QStringLiteral("=+-@").contains(cell.front())) cell.prepend(QLatin1Char('\''));
    if (cell.contains(QLatin1Char(separator)) || cell.contains(QLatin1Char('"')) ||
        cell.contains(QLatin1Char('\n')) || cell.contains(QLatin1Char('\r'))) {
        cell.replace(QLatin1String("\""), QLatin1String("\"\""));
        cell = QLatin1Char('"') + cell + QLatin1Char('"');
    }
    return cell;
}

QString JsonString(const QString& text) {
    QString out = QStringLiteral("\"");
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'"' || c == u'\\') {
            out += QLatin1Char('\\');
            out += ch;
        } else if (c < 0x20) {
            out += QString::asprintf("\\u%04x", static_cast<unsigned>(c));
        } else {
            out += ch;
        }
    }
    out += QLatin1Char('"');
    return out;
}

// What a column's cells are counted in: the channel's unit; for a DI its
// state, 1 closed and 0 open. An AI is in the unit of its own scale, which
// the module does not name (its description may).
QString ColumnUnit(int channel) {
    if (StatusChannels()[static_cast<size_t>(channel)].axis == ChannelAxis::Discrete) return QStringLiteral("0/1");
    return ChannelUnit(channel);
}

}  // namespace

QByteArray CsvByteOrderMark() { return QByteArray("\xEF\xBB\xBF", 3); }

CsvDialect DialectOf(CsvFormat format) {
    if (format == CsvFormat::Plain) return {',', '.', false};
    return {kCsvSeparator, kCsvDecimalMark, true};
}

std::optional<CsvFormat> CsvFormatNamed(const QString& name) {
    if (name == QLatin1String("excel")) return CsvFormat::Excel;
    if (name == QLatin1String("plain")) return CsvFormat::Plain;
    return std::nullopt;
}

QByteArray CsvFileStart(CsvFormat format) {
    return DialectOf(format).byteOrderMark ? CsvByteOrderMark() : QByteArray();
}

QString CsvValueText(int channel, float value, char decimalMark) {
    if (!std::isfinite(value)) return {};
    QString text = FixedText(value, ChannelDecimals(channel));
    // A value that rounds to zero is 0, not "-0.00".
    if (text.startsWith(QLatin1Char('-')) && text.mid(1).remove(QLatin1Char('0')).remove(QLatin1Char('.')).isEmpty())
        text.remove(0, 1);
    // The mark is swapped only after the zero check above, because that check strips '.' to see
    // whether only zeros remain. With ',' already in place, "-0,00" would keep its sign. Trace:
    // -0.004 at two decimals gives "-0.00", the remainder empties and the sign goes.
    if (decimalMark != '.') text.replace(QLatin1Char('.'), QLatin1Char(decimalMark));
    return text;
}

QString NumberText(float value, char decimalMark) {
    if (!std::isfinite(value)) return {};
    char buffer[64];
    // Fixed notation without a precision gives the shortest digits that read back as the same
    // float, never with an exponent: 20.5f is "20.5".
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (r.ec != std::errc()) return {};
    QString text = QString::fromLatin1(buffer, static_cast<qsizetype>(r.ptr - buffer));
    // Negative zero prints as exactly "-0", since its shortest form has no decimals.
    if (text == QLatin1String("-0")) text = QStringLiteral("0");
    if (decimalMark != '.') text.replace(QLatin1Char('.'), QLatin1Char(decimalMark));
    return text;
}

QString LocalTimeText(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    // offsetFromUtc is in seconds and may be negative, so the sign is written apart from the
    // absolute minutes. That way -12600 s becomes 210 minutes, "-03:30", and 10800 s becomes
    // "+03:00".
    const int offset = local.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           QString::asprintf("%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

QString CsvHeader(const AppointmentsBlock* descriptions, bool withOrigin, CsvFormat format) {
    const char separator = DialectOf(format).separator;
    const QChar sep = QLatin1Char(separator);
    QString line = QStringLiteral("Время");
    if (withOrigin) line += sep + QStringLiteral("Устройство") + sep + QStringLiteral("Серийный №");
    for (int c = 0; c < kStatusChannelCount; ++c) {
        QString cell = ChannelName(c);
        const QString unit = ColumnUnit(c);
        if (!unit.isEmpty()) cell += QStringLiteral(" (") + unit + QLatin1Char(')');
        if (descriptions != nullptr) {
            const QString description = ChannelDescription(*descriptions, c);
            if (!description.isEmpty()) cell += QLatin1Char(' ') + description;
        }
        // The whole channel cell goes through CsvCell because a description may hold the
        // separator, a quote or a leading '='.
        line += sep + CsvCell(cell, separator);
    }
    return line + QStringLiteral("\r\n");
}

QString CsvRow(const QDateTime& time, const StatusBlock& status, const RowOrigin* origin, CsvFormat format) {
    const CsvDialect dialect = DialectOf(format);
    const QChar sep = QLatin1Char(dialect.separator);
    QString line = LocalTimeText(time);
    // Origin cells appear only with an origin, so rows for a header made without withOrigin must
    // get a null origin.
    if (origin != nullptr)
        line += sep + CsvCell(origin->device, dialect.separator) + sep + CsvCell(origin->serial, dialect.separator);
    for (int c = 0; c < kStatusChannelCount; ++c)
        line += sep + CsvValueText(c, ChannelValue(status, c), dialect.decimalMark);
    return line + QStringLiteral("\r\n");
}

QString JsonRow(const QDateTime& time, const StatusBlock& status, const RowOrigin* origin) {
    QString line = QStringLiteral("{\"event\":\"sample\",\"time\":") + JsonString(LocalTimeText(time));
    if (origin != nullptr)
        line += QStringLiteral(",\"device\":") + JsonString(origin->device) + QStringLiteral(",\"serial\":") +
                JsonString(origin->serial);
    for (int c = 0; c < kStatusChannelCount; ++c) {
        // The default '.' mark is kept whatever the CSV format, as JSON numbers need it. An empty
        // text marks a fault and becomes null.
        const QString value = NumberText(ChannelValue(status, c));
        line += QStringLiteral(",\"") + QString::fromLatin1(StatusChannels()[static_cast<size_t>(c)].key) +
                QStringLiteral("\":") + (value.isEmpty() ? QStringLiteral("null") : value);
    }
    return line + QStringLiteral("}\n");
}

QString TextRow(const QDateTime& time, const StatusBlock& status, const RowOrigin* origin) {
    QString line = time.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
    if (origin != nullptr) line += QLatin1Char(' ') + origin->device + QLatin1Char(' ') + origin->serial;
    for (int c = 0; c < kFirstDiChannel; ++c) {
        const float v = ChannelValue(status, c);
        // Two decimals, as the window's lists show them, rounded without printf.
        QString text = QStringLiteral("обрыв");
        if (std::isfinite(v)) {
            char buffer[64];
            // Two fixed decimals, so 20.5f is "20.50"; a non-finite value keeps "обрыв".
            const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 2);
            text = QString::fromLatin1(buffer, static_cast<qsizetype>(r.ptr - buffer));
        }
        line += QLatin1Char(' ') + QString::fromLatin1(StatusChannels()[static_cast<size_t>(c)].key) +
                QLatin1Char('=') + text;
    }
    line += QStringLiteral(" DI=");
    // Bit n of diStates is the nth character, so bit 0 is leftmost: diStates 5 prints "101000".
    for (int n = 0; n < 6; ++n) line += (status.diStates >> n) & 1 ? QLatin1Char('1') : QLatin1Char('0');
    return line + QLatin1Char('\n');
}

}  // namespace rkv
