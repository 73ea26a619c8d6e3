// The renderers of the command line's results: each piece of data a step
// leaves (step_output.h) as the text for standard output and as JSON. The
// text and JSON reporters call these; no step formats its own output.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <vector>

#include "cli/step_output.h"

namespace rkv::cli {

struct ModuleResult;

// --- text ---
// Identity and live state as a readable table.
QString StatusTable(const StatusSnapshot& s);
// One line of `list` for a module that answered (its identity as read).
QString ListLine(const ModuleResult& r);
// The differing rows (every row with --all-rows) under their groups, the
// sides' notes above and the count below.
QString DiffTable(const ComparisonOutput& c);
// One line per kept configuration: date and time, serial number,
// parameters changed against the entry before, path.
QString HistoryText(const HistoryOutput& h);
// One line per step of the network check and the verdict.
QString NetcheckText(const NetCheckResult& n);
// One line per parameter: name, group, type, range, unit and value.
QString ParameterListText(const ParameterList& l);
// One line per unit, then the units by outcome and by cause.
QString RecordsText(const RecordsSummary& r);
// Whichever of the above the output holds.
QString OutputText(const StepOutput& output);

// --- JSON ---
QJsonObject StatusJson(const StatusSnapshot& s);
// One object per shown row: group, key, parameter, a, b, differs.
std::vector<QJsonObject> DiffRows(const ComparisonOutput& c);
// date (ISO 8601), serial, changed (a number, null for the oldest, or
// "damaged"), path.
QJsonArray HistoryJson(const HistoryOutput& h);
// One object per step and one for the verdict ("step":"result").
std::vector<QJsonObject> NetcheckRows(const NetCheckResult& n);
// One object per parameter: name, group, type, range, unit, value.
std::vector<QJsonObject> ParameterListRows(const ParameterList& l);
// One object per unit ("check":"records"), then the summary
// ("check":"records-summary": byOutcome, byCause, incomplete).
std::vector<QJsonObject> RecordsRows(const RecordsSummary& r);
// The row events of an output (diff, netcheck, set --list, records); none for the others.
std::vector<QJsonObject> OutputRows(const StepOutput& output);

}  // namespace rkv::cli
