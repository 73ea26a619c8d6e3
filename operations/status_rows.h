// One row per status read, for a recording file and for `rkv210-cli monitor`:
// CSV for spreadsheets and JSON Lines for programs. Plain functions of the
// records; numbers are written the same under every locale.
//
// CSV in two formats. "Excel": UTF-8 with a byte-order mark, ';' between
// cells and ',' as the decimal mark. That is what a spreadsheet on a Russian desktop expects: Excel takes
// the list separator (';') and the decimal comma from the regional settings
// when it opens a .csv and needs the byte-order mark to read UTF-8 at all;
// LibreOffice Calc recognises the mark as UTF-8 and offers ';' in its import
// dialog, and with the Russian locale reads "20,5" as a number. A cell of a
// fault is empty, so a chart of the column shows a gap, not a zero.
// "Plain": UTF-8 without the mark, ',' between cells and the decimal point,
// which Gnumeric, LibreOffice's default import, Python's csv module and R
// read as numbers as they are. Either way each value has the decimals the
// window shows for its channel (two; none for a DI) and each column's
// header its unit.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

#include "model/records.h"

namespace rkv {

// The module a row belongs to, for a run over several modules; empty: one module.
struct RowOrigin {
    QString device;
    QString serial;
};

inline constexpr char kCsvSeparator = ';';
inline constexpr char kCsvDecimalMark = ',';
// UTF-8 byte-order mark, written once at the start of a CSV file.
QByteArray CsvByteOrderMark();

enum class CsvFormat { Excel, Plain };
struct CsvDialect {
    char separator;
    char decimalMark;
    bool byteOrderMark;
};
CsvDialect DialectOf(CsvFormat format);
// "excel" and "plain", as the command line names them; nothing for another word.
std::optional<CsvFormat> CsvFormatNamed(const QString& name);
// What a file of the format starts with: the byte-order mark, or nothing.
QByteArray CsvFileStart(CsvFormat format);
// A channel's value as a CSV cell: the window's decimals, the format's
// decimal mark; empty in fault.
QString CsvValueText(int channel, float value, char decimalMark);

// A float as the shortest decimal text that reads back as the same float, in
// fixed notation, with `decimalMark`; empty for NaN and infinities.
QString NumberText(float value, char decimalMark = '.');
// Local time in ISO 8601 with milliseconds and the offset from UTC:
// "2026-12-16T22:52:01.500+03:00".
QString LocalTimeText(const QDateTime& time);

// The header: "Время", then per channel its name, unit in brackets and
// description ("T1 (°C) Подача"); a DI's unit is "0/1", an AI has none of
// its own (its scale's unit is the user's). `descriptions` may be null (a run over
// several modules: each has its own); `withOrigin` adds the device and
// serial columns first.
QString CsvHeader(const AppointmentsBlock* descriptions, bool withOrigin, CsvFormat format = CsvFormat::Excel);
// One row with its line end ("\r\n", as spreadsheets write).
QString CsvRow(const QDateTime& time, const StatusBlock& status, const RowOrigin* origin = nullptr,
               CsvFormat format = CsvFormat::Excel);
// One JSON object on one line, with its line end: "time", then "device" and
// "serial" with an origin, then each channel by its key (null in fault).
QString JsonRow(const QDateTime& time, const StatusBlock& status, const RowOrigin* origin = nullptr);
// A readable line for a terminal: "22:52:01 T1=20.50 ... DI=101001".
QString TextRow(const QDateTime& time, const StatusBlock& status, const RowOrigin* origin = nullptr);

}  // namespace rkv
