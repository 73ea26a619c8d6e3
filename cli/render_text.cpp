// The text renderers: what standard output shows for each kind of result.
// Texts from a module, a file or the network are put in through VisibleText,
// so a terminal shows their control characters and never acts on them.
#include <QLocale>
#include <algorithm>

#include "cli/render.h"
#include "cli/report.h"
#include "cli/reporter.h"
#include "model/module_identity.h"
#include "model/numbers.h"
#include "model/parameter_catalogue.h"
#include "model/status_channels.h"
#include "model/text.h"

namespace rkv::cli {

namespace {

// The loops in ChannelsText run to these counts: input i reads values[i], adcCodes[i] and bit i of
// faultBits, output i reads aoVolts[i] and dacCodes[i], and discrete input i reads bit i of
// diStates.
constexpr int kInputCount = 10;
constexpr int kOutputCount = 4;
constexpr int kDiscreteCount = 6;

// The diff table shows this dash in a cell whose side has no value for the row (inA or inB false).
const QString kAbsent = QStringLiteral("—");

// Pads on the right with spaces up to width; the max with 0 returns a longer text unchanged. For
// example, "AB" at width 5 gives "AB   ", and "ABCDEF" at width 5 stays "ABCDEF".
QString Padded(const QString& text, qsizetype width) {
    return text + QString(std::max<qsizetype>(0, width - text.size()), QLatin1Char(' '));
}

// The model, firmware and serial number come from softwareCode and avsnc, and the clock and
// battery from the status block. The code prints as four uppercase hex digits ("0x8101"), and the
// battery voltage with two decimals.
QString IdentityText(const StatusSnapshot& s) {
    QString t;
    t += QStringLiteral("Устройство:       %1\n").arg(VisibleText(s.device));
    t += QStringLiteral("Модель:           %1\n").arg(ModelName(s.softwareCode));
    t += QString::asprintf("Код устройства:   0x%04X\n", s.softwareCode);
    t += QStringLiteral("Версия ПО:        %1\n").arg(FirmwareText(s.avsnc));
    t += QStringLiteral("Серийный номер:   %1\n").arg(SerialText(s.avsnc));
    t += QStringLiteral("Часы модуля:      %1\n").arg(ClockText(s.status));
    t += QStringLiteral("Батарейка:        %1 V\n").arg(FixedText(static_cast<double>(s.status.batteryVolts), 2));
    return t;
}

// Bit i of diStates set means DI(i+1) is closed, so diStates 0b000101 shows DI1 and DI3 closed. In
// the inputs table the negative field width left-aligns the channel name in 5 columns, while the
// value and ADC code are right-aligned in 10.
QString ChannelsText(const StatusBlock& s) {
    QString t = QStringLiteral("Дискретные входы:\n");
    for (int i = 0; i < kDiscreteCount; ++i)
        t += QStringLiteral("  DI%1   %2\n")
                 .arg(i + 1)
                 .arg((s.diStates >> i) & 1 ? QStringLiteral("замкнут") : QStringLiteral("разомкнут"));
    t += QStringLiteral("Входы:    Значение        ADC  Авария\n");
    for (int i = 0; i < kInputCount; ++i) {
        // Bit i of faultBits flags input i as faulty, shown as "да" in the last column.
        const bool fault = (s.faultBits >> i) & 1;
        t += QStringLiteral("  %1 %2 %3  ")
                 .arg(ChannelName(i), -5)
                 .arg(FixedText(static_cast<double>(s.values[i]), 2), 10)
                 .arg(s.adcCodes[i], 10);
        t += fault ? QStringLiteral("да\n") : QStringLiteral("нет\n");
    }
    t += QStringLiteral("Выходы:   Значение V      DAC\n");
    for (int i = 0; i < kOutputCount; ++i)
        t += QStringLiteral("  AO%1   %2 %3\n")
                 .arg(i + 1)
                 .arg(FixedText(static_cast<double>(s.aoVolts[i]), 2), 10)
                 .arg(static_cast<unsigned>(s.dacCodes[i]), 10);
    return t;
}

// Each address goes through the module-identity formatters, in the order IP, mask, gateway, DNS,
// MAC.
QString NetworkText(const StatusBlock& s) {
    QString t = QStringLiteral("Сеть:\n");
    t += QStringLiteral("  IP адрес:       %1\n").arg(Ipv4Text(s.ip));
    t += QStringLiteral("  Маска подсети:  %1\n").arg(Ipv4Text(s.mask));
    t += QStringLiteral("  IP адрес шлюза: %1\n").arg(Ipv4Text(s.gateway));
    t += QStringLiteral("  DNS сервер:     %1\n").arg(Ipv4Text(s.dns));
    t += QStringLiteral("  MAC адрес:      %1\n").arg(MacText(s.mac));
    return t;
}

// A row is listed when the comparison asks for all rows, or when its two sides differ.
bool Shown(const ComparisonOutput& c, const CompareRow& r) { return c.allRows || r.differs; }

}  // namespace

// The three sections are joined with no separator between them, since each one ends its own lines.
QString StatusTable(const StatusSnapshot& s) { return IdentityText(s) + ChannelsText(s.status) + NetworkText(s.status); }

// One line per module for the list command. The identity prints as lowercase four-digit hex
// "vendor:product"; for example, vendor 0x1A2B and product 0x3 give "1a2b:0003".
QString ListLine(const ModuleResult& r) {
    return QStringLiteral("%1  %2  %3  ПО %4  серийный номер %5\n")
        .arg(VisibleText(r.device), QString::asprintf("%04x:%04x", r.vendorId, r.productId), r.model, r.firmwareBefore,
             r.serialBefore);
}

// Works in two passes. The first collects the rows to show and the widest name and A-side cell, so
// those columns line up. The second prints them. The B column is last and is not padded. A group
// title line is printed whenever a row's group differs from the previous shown row's group, so a
// group that comes back later gets a second title. With no shown rows, the header is omitted, but
// the notes and the count line are still printed.
QString DiffTable(const ComparisonOutput& c) {
    const std::vector<ParameterRow>& catalogue = ParameterCatalogue();
    QString out;
    // A side without network settings is said above the table.
    for (const QString& note : c.comparison.absenceNotes) out += VisibleLines(note) + QLatin1Char('\n');
    const QString nameHeader = QStringLiteral("Параметр");
    const QString headerA = VisibleText(c.headerA);
    // A side's value as the table shows it.
    const auto a = [](const CompareRow& r) { return r.inA ? VisibleText(r.a) : kAbsent; };
    const auto b = [](const CompareRow& r) { return r.inB ? VisibleText(r.b) : kAbsent; };
    // The widths start at the header widths so the header itself always fits its column.
    qsizetype wName = nameHeader.size(), wA = headerA.size();
    std::vector<const CompareRow*> shown;
    for (const CompareRow& r : c.comparison.rows) {
        if (!Shown(c, r)) continue;
        shown.push_back(&r);
        // r.row indexes the catalogue directly, so it must lie within ParameterCatalogue().
        wName = std::max(wName, catalogue[static_cast<size_t>(r.row)].name.size());
        wA = std::max(wA, a(r).size());
    }
    if (!shown.empty()) {
        out += QStringLiteral("  ") + Padded(nameHeader, wName) + QStringLiteral(" | ") + Padded(headerA, wA) +
               QStringLiteral(" | ") + VisibleText(c.headerB) + QLatin1Char('\n');
        // The flag forces a title before the first row, whatever value a default-constructed group
        // holds.
        ParamGroup group{};
        bool first = true;
        for (const CompareRow* r : shown) {
            const ParameterRow& p = catalogue[static_cast<size_t>(r->row)];
            if (first || p.group != group) {
                out += QStringLiteral("[%1]\n").arg(QString::fromUtf8(GroupInfo(p.group).title));
                group = p.group;
                first = false;
            }
            // A leading "* " marks a differing row; the other rows get two spaces so the columns
            // stay aligned.
            out += (r->differs ? QStringLiteral("* ") : QStringLiteral("  ")) + Padded(p.name, wName) +
                   QStringLiteral(" | ") + Padded(a(*r), wA) + QStringLiteral(" | ") + b(*r) + QLatin1Char('\n');
        }
    }
    // The count line is written even when no row is shown.
    out += DifferenceCountText(c.comparison) + QLatin1Char('\n');
    return out;
}

// Returns nothing when no history is kept, and a single line naming the serial when it is kept but
// empty. In the changed column, damaged wins over a count, and a dash means neither is known. The
// C locale with a fixed pattern keeps the time text the same whatever the system locale.
QString HistoryText(const HistoryOutput& h) {
    if (!h.kept) return QString();
    if (h.rows.empty()) return QStringLiteral("Сохранённых конфигураций модуля %1 нет.\n").arg(VisibleText(h.serial));
    QString text;
    for (const HistoryRow& row : h.rows) {
        const QString changed = row.damaged  ? QStringLiteral("файл повреждён")
                                : row.changed ? QString::number(*row.changed)
                                              : QStringLiteral("—");
        // leftJustified(4) pads but does not cut, so "файл повреждён" pushes the path further
        // right.
        text += QStringLiteral("%1  %2  изменено: %3  %4\n")
                    .arg(QLocale::c().toString(row.when, QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                         VisibleText(row.serial), changed.leftJustified(4), VisibleText(row.path));
    }
    return text;
}

QString NetcheckText(const NetCheckResult& n) {
    QString text;
    // A step's line quotes what the peer sent (its vendor, product code and revision).
    for (const NetStep& s : n.steps) text += VisibleText(StepLine(s)) + QLatin1Char('\n');
    return text + VisibleText(n.line) + QLatin1Char('\n');
}

// Name, value and unit are padded to 24, 20 and 5 columns without truncation, so a longer entry
// shifts the later columns of that line. The range is appended only when it is non-empty, and the
// group always comes last in brackets.
QString ParameterListText(const ParameterList& l) {
    QString text;
    for (const ParameterListRow& row : l.rows) {
        QString line = QStringLiteral("%1  %2  %3  %4").arg(row.name.leftJustified(24), row.value.leftJustified(20),
                                                           row.unit.leftJustified(5), row.type);
        if (!row.range.isEmpty()) line += QStringLiteral(" ") + row.range;
        text += line + QStringLiteral("  [") + row.group + QStringLiteral("]\n");
    }
    return text;
}

QString RecordsText(const RecordsSummary& r) {
    QString text;
    for (const UnitResult& u : r.units) {
        // The four-argument arg fills %1 to %4 in one pass, and each chained arg then fills the
        // lowest marker left, %5 to %7 in turn. An empty operator shows as "-".
        QString line = QStringLiteral("%1  %2  %3  %4  попытка %5  %6 (код %7)")
                           .arg(u.serial, u.finishedAt, u.station, u.operatorName.isEmpty() ? QStringLiteral("-") : u.operatorName)
                           .arg(u.attempt)
                           .arg(u.result)
                           .arg(u.exitStatus);
        if (!u.firmware.isEmpty()) line += QStringLiteral("  ПО ") + u.firmware;
        if (!u.cause.isEmpty()) line += QStringLiteral("  ") + u.cause;
        text += line + QLatin1Char('\n');
    }
    QStringList outcomes;
    // Each outcome prints with its count, so two outcomes A with 3 and B with 2 give "Модулей: 5
    // (A 3, B 2)" when the units total 5.
    for (const auto& [outcome, count] : r.byOutcome) outcomes << QStringLiteral("%1 %2").arg(outcome).arg(count);
    text += QStringLiteral("Модулей: %1 (%2)\n").arg(r.units.size()).arg(outcomes.join(QStringLiteral(", ")));
    // Cause lines put the count first, then the cause.
    for (const auto& [cause, count] : r.byCause) text += QStringLiteral("  %1: %2\n").arg(count).arg(cause);
    // The skipped-records line is printed only when at least one incomplete record was skipped.
    if (r.incomplete > 0) text += QStringLiteral("Неполных записей пропущено: %1\n").arg(r.incomplete);
    return text;
}

// std::visit calls the overload for the alternative the variant holds. A StepOutput alternative
// with no overload here stops compilation rather than printing nothing.
QString OutputText(const StepOutput& output) {
    struct Visitor {
        QString operator()(const RecordsSummary& r) const { return RecordsText(r); }
        QString operator()(const ParameterList& l) const { return ParameterListText(l); }
        QString operator()(const StatusSnapshot& s) const { return StatusTable(s); }
        QString operator()(const ComparisonOutput& c) const { return DiffTable(c); }
        QString operator()(const HistoryOutput& h) const { return HistoryText(h); }
        QString operator()(const NetCheckResult& n) const { return NetcheckText(n); }
    };
    return std::visit(Visitor{}, output);
}

}  // namespace rkv::cli
