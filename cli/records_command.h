// rkv210-cli records DIR: the line's log folder summarised for the plant's
// systems: one row per unit (its latest result) and the count of units by
// outcome and by cause. The folder may be one that other stations are
// appending to: it is read without a lock, and a record not yet whole is
// skipped and counted.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QJsonObject>
#include <QString>
#include <map>
#include <optional>
#include <vector>

#include "cli/options.h"
#include "cli/step_output.h"

namespace rkv::cli {

class Reporter;

// Reads every DIR/<serial>.jsonl; with `since`, results finished before that
// day (UTC) are left out.
RecordsSummary ReadRecords(const QString& dir, const std::optional<QDate>& since);

// The rows as CSV (the format's separator, a header first).
QByteArray RecordsCsv(const RecordsSummary& summary, CsvFormat format);

// records DIR [--since YYYY-MM-DD] [--csv FILE [--csv-format excel|plain] | --json].
int RunRecords(const CliOptions& o, const QByteArray& input, Reporter& reporter);

// --since YYYY-MM-DD.
bool ReadSinceOption(const QString& text, CliOptions& o, QString& error);

}  // namespace rkv::cli
