// The end of every run: standard output is put out, and a write to standard
// output or standard error that failed turns a run that succeeded into a
// failed one (exit 5) with the cause in Russian.
#pragma once

#include <QString>

#include "cli/cli.h"

namespace rkv::cli {

// The Russian cause of a failed write to a standard stream.
QString StreamErrorText(int error);

// The run's own work (RunCli checks its output after it).
int RunCommandLine(const QStringList& args, ModuleSource& source, Console& console, const RunSettings& settings);

// `status` once standard output is finished: kExitBadFile, with the cause
// told on standard error, when a write failed and the run had succeeded (or
// found a difference); `status` otherwise.
int CheckedOutputStatus(Console& console, int status);

}  // namespace rkv::cli
