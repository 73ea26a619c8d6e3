/*
 * Parses a per-unit CSV table and refuses the whole table at the first bad cell. ReadUnitsTable
 * strips a byte-order mark and picks the separator from the header. It maps each header column to
 * a catalogue row through SettableRow. Each data line is then cut by SplitCells, checked cell by
 * cell with CheckTypedValue, and tested with SameValueCheck for repeated serials, static IPs and
 * per-line Modbus addresses. LookUpUnitRow wraps the read and find for one serial.
 */
#include "operations/units_table.h"

#include <map>

namespace rkv {

namespace {

// Splits one CSV line at `separator`; a cell in double quotes may hold the
// separator, and "" inside it stands for one quote.
QStringList SplitCells(const QString& line, QChar separator) {
    QStringList cells;
    QString cell;
    bool quoted = false;
    // A quote opens quoted mode wherever it stands, and cells are not trimmed here. Trace with
    // ';': "a;b";"say ""hi""" gives a;b and say "hi". An empty line yields one empty cell, and a
    // trailing separator adds an empty last cell.
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                cell += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == separator) {
            cells << cell;
            cell.clear();
        } else {
            cell += c;
        }
    }
    cells << cell;
    return cells;
}

QString At(const QString& name, int line, const QString& column) {
    return column.isEmpty() ? QStringLiteral("%1, строка %2").arg(name).arg(line)
                            : QStringLiteral("%1, строка %2, столбец %3").arg(name).arg(line).arg(column);
}

// Two rows holding one value where each unit needs its own: the first row
// that repeats a value names the row it repeats.
struct SameValueCheck {
    QString column;
    std::map<QString, int> seen;  // "line\nvalue": the row that holds it

    std::optional<QString> check(const QString& name, const QString& group, const QString& value, int line) {
        // The group is empty for IP addresses, so all of them are compared together. For Modbus
        // addresses the group is the row's modbus-line cell, so address 5 on lines A and B passes,
        // while 5 twice on A is refused.
        const QString key = group + QLatin1Char('\n') + value;
        const auto [it, added] = seen.emplace(key, line);
        if (added) return std::nullopt;
        return QStringLiteral("%1: значение %2 уже есть в строке %3").arg(At(name, line, column), value).arg(it->second);
    }
};

}  // namespace

const UnitRow* UnitsTable::find(const QString& serial) const {
    for (const UnitRow& row : rows)
        if (row.serial == serial) return &row;
    return nullptr;
}

std::optional<UnitsTable> ReadUnitsTable(const QString& name, const QByteArray& bytes, bool service,
                                         QString& error) {
    QByteArray data = bytes;
    // Dropped so that the first header cell reads as serial.
    if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
    QStringList lines = QString::fromUtf8(data).split(QLatin1Char('\n'));
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    if (lines.isEmpty() || lines.front().trimmed().isEmpty()) {
        error = QStringLiteral("%1: таблица пуста (нужна строка заголовка: serial;имя;...)").arg(name);
        return std::nullopt;
    }
    // The separator is ';' when the header line holds one anywhere, else ','. Data lines are split
    // with the same one.
    const QChar separator = lines.front().contains(QLatin1Char(';')) ? QLatin1Char(';') : QLatin1Char(',');
    QStringList header = SplitCells(lines.front(), separator);
    for (QString& h : header) h = h.trimmed();
    if (header.front() != QLatin1String("serial")) {
        error = QStringLiteral("%1: первый столбец должен называться serial, а не \"%2\"")
                    .arg(At(name, 1, QStringLiteral("1")), header.front());
        return std::nullopt;
    }
    // Each column's catalogue row; -1 for serial and modbus-line.
    std::vector<int> columnRows(static_cast<size_t>(header.size()), -1);
    int lineColumn = -1;
    for (qsizetype c = 1; c < header.size(); ++c) {
        const QString& column = header[c];
        if (column == QLatin1String(kModbusLineColumn)) {
            lineColumn = static_cast<int>(c);
            continue;
        }
        const int row = SettableRow(column, service);
        // indexOf returns a name's first position, so a repeated column differs from c at its
        // second copy. A header serial;ip;ip is refused at the second ip.
        if (row < 0 || header.indexOf(column) != c) {
            error = QStringLiteral("%1: %2").arg(At(name, 1, column),
                                                 row < 0 ? QStringLiteral("неизвестный параметр")
                                                         : QStringLiteral("столбец повторяется"));
            return std::nullopt;
        }
        columnRows[static_cast<size_t>(c)] = row;
    }

    UnitsTable table;
    table.name = name;
    std::map<QString, int> serials;
    SameValueCheck ips{QStringLiteral("ip"), {}};
    SameValueCheck addresses{QStringLiteral("modbus-address"), {}};
    for (qsizetype l = 1; l < lines.size(); ++l) {
        const int line = static_cast<int>(l + 1);
        if (lines[l].trimmed().isEmpty()) continue;
        const QStringList cells = SplitCells(lines[l], separator);
        // Fewer cells than columns are allowed, since the loop below reads only the cells present.
        // Missing trailing cells therefore act as empty ones.
        if (cells.size() > header.size()) {
            error = QStringLiteral("%1: ячеек больше, чем столбцов (%2)").arg(At(name, line, QString())).arg(header.size());
            return std::nullopt;
        }
        UnitRow row;
        row.line = line;
        row.serial = cells.front().trimmed();
        if (row.serial.isEmpty()) {
            error = QStringLiteral("%1: нет серийного номера").arg(At(name, line, QStringLiteral("serial")));
            return std::nullopt;
        }
        if (const auto [it, added] = serials.emplace(row.serial, line); !added) {
            error = QStringLiteral("%1: серийный номер %2 уже есть в строке %3")
                        .arg(At(name, line, QStringLiteral("serial")), row.serial)
                        .arg(it->second);
            return std::nullopt;
        }
        QString ip, address;
        bool dhcp = false;
        for (qsizetype c = 1; c < cells.size(); ++c) {
            const QString cell = cells[c].trimmed();
            if (c == lineColumn) {
                row.modbusLine = cell;
                continue;
            }
            if (cell.isEmpty()) continue;  // the unit keeps this parameter as it is
            // columnRows holds a catalogue row for every column except serial and modbus-line, and
            // modbus-line is skipped above, so the row here is never -1.
            const TypedValue value{columnRows[static_cast<size_t>(c)], cell};
            if (const std::optional<QString> refused = CheckTypedValue(value)) {
                error = QStringLiteral("%1: %2").arg(At(name, line, header[c]), *refused);
                return std::nullopt;
            }
            // These are kept as CanonicalValue returns them, so the repeat checks compare that
            // form rather than the raw cell.
            if (header[c] == QLatin1String("ip")) ip = CanonicalValue(value);
            // With no dhcp column, or with a dhcp cell that does not read as on, the ip is checked
            // for repeats below.
            if (header[c] == QLatin1String("dhcp")) dhcp = ReadsAsOn(value);
            if (header[c] == QLatin1String("modbus-address")) address = CanonicalValue(value);
            row.values.push_back(value);
        }
        // An address the module takes from DHCP is not its own to repeat.
        if (!ip.isEmpty() && !dhcp)
            if (std::optional<QString> same = ips.check(name, QString(), ip, line)) {
                error = *same;
                return std::nullopt;
            }
        if (!address.isEmpty())
            if (std::optional<QString> same = addresses.check(name, row.modbusLine, address, line)) {
                error = *same;
                return std::nullopt;
            }
        table.rows.push_back(std::move(row));
    }
    return table;
}

UnitRowLookup LookUpUnitRow(const QString& name, const QByteArray& bytes, const QString& serial) {
    UnitRowLookup found;
    QString error;
    // Read with service off, so calibration columns are not accepted here.
    const std::optional<UnitsTable> table = ReadUnitsTable(name, bytes, false, error);
    if (!table) {
        found.refusal = error;
        return found;
    }
    // find returns the first row with the serial. The read has already refused repeated serials,
    // so there is at most one.
    const UnitRow* row = table->find(serial);
    if (row == nullptr) {
        found.refusal = MissingUnitMessage(name, serial);
        return found;
    }
    found.values = row->values;
    return found;
}

QString MissingUnitMessage(const QString& tableName, const QString& serial) {
    return QStringLiteral("Модуля с серийным номером %1 нет в таблице %2.").arg(serial, tableName);
}

}  // namespace rkv
