// The comparison commands of rkv210-cli: diff (the module against a file, or
// two files without a module) and the selective restore (--only).
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "operations/config_compare.h"
#include "cli/cli.h"
#include "cli/options.h"

namespace rkv::cli {

class ModuleSession;
class Reporter;

// The selection keys --only takes: every group a write command carries but
// the module's calibration.
QStringList RestoreKeys();

// A comparison as the tool reports it: the table (the differing rows, all
// rows with --all-rows, and the count) for standard output, the same rows as
// JSON objects (group, key, parameter, a, b, differs) for --json, and the
// count on its own.
struct DiffOutput {
    QString text;
    std::vector<QJsonObject> rows;
    QString count;
};
DiffOutput DiffReport(const Comparison& comparison, const QString& headerA, const QString& headerB, bool allRows);

// diff A.cfg B.cfg: no module is needed; the files' messages and the other
// variant's warning go to `reporter` as the run's messages. `input` holds
// standard input for a file "-".
int RunOfflineDiff(const Step& step, const CliOptions& o, const QByteArray& input, Reporter& reporter,
                   DiffOutput& out);

// diff FILE.cfg against the module the session has read; notes through `say`.
int ModuleDiff(ModuleSession& session, const Step& step, const CliOptions& o, const QByteArray& input,
               DiffOutput& out, const std::function<void(const QString&)>& say);

// restore FILE.cfg --only GROUPS: writes only the rows of those groups whose
// values change, then reads them back and compares. `timedOut` says the
// deadline passed and gives the status.
int RestoreOnly(ModuleSession& session, const Step& step, const CliOptions& o, const QByteArray& input,
                const std::function<void(const QString&)>& say, const std::function<int()>& timedOut);

}  // namespace rkv::cli
