// rkv210-cli history: the configurations kept for a module.
#pragma once

#include <QJsonArray>
#include <QString>

namespace rkv::cli {

// A module's kept configurations, newest first, as text (one line per entry:
// date and time, serial number, parameters changed against the entry before,
// path) and as JSON objects for --json (date in ISO 8601, serial, changed: a
// number, null for the oldest, or "damaged"; path).
struct HistoryListing {
    QString text;
    QJsonArray entries;
};
HistoryListing ListHistory(const QString& root, const QString& serial);

}  // namespace rkv::cli
