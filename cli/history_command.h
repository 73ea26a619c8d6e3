// rkv210-cli history: the configurations kept for a module.
#pragma once

#include <QString>

namespace rkv::cli {

// One line per entry of module `serial` under `root`, newest first: date and
// time, serial number, parameters changed against the entry before, path.
QString HistoryListing(const QString& root, const QString& serial);

}  // namespace rkv::cli
