// The comparison commands of rkv210-cli: diff (the module against a file, or
// two files without a module) and the selective restore (--only).
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "app/config_compare.h"
#include "cli/cli.h"
#include "cli/options.h"

namespace rkv::cli {

class ModuleSession;

// Exit status of diff when the configurations differ (as diff(1)).
inline constexpr int kExitDifferent = 1;

// The selection keys --only takes: every group a write command carries but
// the module's calibration.
QStringList RestoreKeys();

// The comparison as the tool prints it: a table of the differing rows (all
// rows with `allRows`) and the count, or one JSON object per row.
QString DiffText(const Comparison& comparison, const QString& headerA, const QString& headerB, bool allRows,
                 bool json);

// diff A.cfg B.cfg: no module is needed.
int RunOfflineDiff(const CliOptions& o, Console& console);

// diff FILE.cfg against the module the session has read; the table goes
// into `output`, notes through `say`.
int ModuleDiff(ModuleSession& session, const CliOptions& o, QString& output,
               const std::function<void(const QString&)>& say);

// restore FILE.cfg --only GROUPS: writes only the rows of those groups whose
// values change, then reads them back and compares. `wait` gives the next
// main-window notification (code, phase) or false at the deadline.
int RestoreOnly(ModuleSession& session, const CliOptions& o, const std::function<void(const QString&)>& say,
                const std::function<int()>& timedOut);

}  // namespace rkv::cli
