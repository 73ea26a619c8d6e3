// rkv210-cli monitor: one row per status read of one module or of every
// module (--all, into one stream with the device and serial in each row), as
// readable lines, JSON Lines (--json) or the recording's CSV (--csv FILE).
// Ctrl-C ends it after the rows so far, all flushed, with status 0; a module
// that is lost ends it with the module-error status.
#pragma once

#include <atomic>
#include <vector>

#include "cli/cli.h"
#include "cli/options.h"

namespace rkv::cli {

int RunMonitor(const CliOptions& o, const std::vector<ModuleEntry>& modules, ModuleSource& source, Console& console,
               const RunSettings& settings);

// Ctrl-C (SIGINT) and SIGTERM: set once the handler RunMonitor installs has run.
std::atomic<bool>& MonitorInterrupted();

}  // namespace rkv::cli
