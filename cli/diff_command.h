// The comparison commands of rkv210-cli: diff (the module against a file, or
// two files without a module) and the selective restore (--only).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "operations/config_compare.h"
#include "operations/selective_write.h"
#include "cli/cli.h"
#include "cli/options.h"

namespace rkv::cli {

class ModuleJob;
class Reporter;

// The selection keys --only takes: every group a write command carries but
// the module's calibration.
QStringList RestoreKeys();

// diff A.cfg B.cfg: no module is needed; the files' messages, the other
// variant's warning and the comparison go to `reporter` as the run's own.
// `input` holds standard input for a file "-".
int RunOfflineDiff(const Step& step, const CliOptions& o, const QByteArray& input, Reporter& reporter);

// restore FILE.cfg --only GROUPS: writes only the rows of those groups whose
// values change, then reads them back and compares. An interrupt ends the
// write between two records.
int RestoreOnly(ModuleJob& job, const Step& step);

// Writes a planned selective write and waits until its records are read back
// and compared: 0 when the module holds every value, 7 when it holds another,
// 6 when the link failed; `nothingToWrite` is said when no record changes.
int RunSelectiveWrite(ModuleJob& job, const WritePlan& plan, const QString& nothingToWrite);

}  // namespace rkv::cli
