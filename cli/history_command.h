// rkv210-cli history: the configurations kept for a module.
#pragma once

#include <QString>

#include "cli/step_output.h"

namespace rkv::cli {

// A module's kept configurations, newest first, each with the number of
// parameters changed against the entry before.
HistoryOutput ListHistory(const QString& root, const QString& serial);

}  // namespace rkv::cli
