// A table of per-unit values: a CSV file whose first column is the serial
// number and whose other columns are parameter names ("ip", "modbus-address",
// ...), one row per unit. The command line writes each module the row of its
// serial number; the settings page fills its fields from it. Read and checked
// whole before anything uses it. No widgets.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "rules/parameter_values.h"

namespace rkv {

// The column that groups the rows by RS485 line: Modbus addresses must
// differ within one line only.
inline constexpr const char* kModbusLineColumn = "modbus-line";

struct UnitRow {
    int line = 0;        // the row's line in the file (from 1; the header is line 1)
    QString serial;      // "2405017"
    QString modbusLine;  // the modbus-line cell, empty without the column
    std::vector<TypedValue> values;  // the non-empty cells, in column order
};

struct UnitsTable {
    QString name;  // the file as the messages name it
    std::vector<UnitRow> rows;

    // The row of `serial`, or nullptr.
    const UnitRow* find(const QString& serial) const;
};

// Reads the table from the file's bytes: ";" or "," as separator (the one
// the header line uses), UTF-8 with or without a byte-order mark, cells in
// double quotes as spreadsheets write them. Checks every cell: an unknown
// column, a value the pages would refuse, two rows for one serial number,
// two rows with one static IP address, two rows with one Modbus address on
// one RS485 line. Nothing, with `error` naming the row and the column, when
// any check fails. Calibration columns only with `service`.
std::optional<UnitsTable> ReadUnitsTable(const QString& name, const QByteArray& bytes, bool service,
                                         QString& error);

// What the settings page's "Заполнить из таблицы..." finds for a module: the
// values of its row, or the message to show instead (the table refused, or
// no row for the serial number).
struct UnitRowLookup {
    std::vector<TypedValue> values;
    std::optional<QString> refusal;
};
UnitRowLookup LookUpUnitRow(const QString& name, const QByteArray& bytes, const QString& serial);

// The message for a module whose serial number has no row.
QString MissingUnitMessage(const QString& tableName, const QString& serial);

}  // namespace rkv
