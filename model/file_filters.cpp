/*
 * Builds the "name (pattern)" entries a file dialog takes, and maps the text a dialog reports back
 * to an entry's index. Matching tries each whole entry first, and only then each entry with its
 * last parenthesised patterns cut off by WithoutPatterns.
 */
#include "model/file_filters.h"

namespace rkv {

namespace {

// "CSV (,) (*.csv)" as shown with the patterns hidden: "CSV (,)".
QString WithoutPatterns(const QString& entry) {
    const QString trimmed = entry.trimmed();
    // Text that does not end in ")" has no pattern part and is compared whole.
    if (!trimmed.endsWith(QLatin1Char(')'))) return trimmed;
    const qsizetype open = trimmed.lastIndexOf(QLatin1Char('('));
    if (open < 0) return trimmed;
    return trimmed.left(open).simplified();
}

}  // namespace

QStringList DialogNameFilters(const QList<FileFilter>& filters) {
    QStringList entries;
    for (const FileFilter& filter : filters) {
        // Only an exact "*.*" is replaced; other patterns pass unchanged.
        const QString pattern = filter.pattern == QLatin1String("*.*") ? QStringLiteral("*") : filter.pattern;
        entries << QStringLiteral("%1 (%2)").arg(filter.name, pattern);
    }
    return entries;
}

int ChosenFilterIndex(const QStringList& entries, const QString& reported) {
    const QString chosen = reported.simplified();
    // A blank or whitespace-only report matches nothing.
    if (chosen.isEmpty()) return -1;
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries.at(i).simplified() == chosen) return static_cast<int>(i);
    // This pass runs only after every entry failed the exact match, so an exact match wins even
    // over an earlier entry that matches without its patterns.
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (WithoutPatterns(entries.at(i)) == chosen) return static_cast<int>(i);
    return -1;
}

}  // namespace rkv
