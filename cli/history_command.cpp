/*
 * Lists the configurations kept for one module and runs the history step. Every entry's file is
 * read without messages first. An entry that fails to read is marked damaged. Each readable entry
 * is compared with the next one in the list, the older one, to count the parameters that changed.
 * Without a history root, the step says so and returns an output marked as not kept.
 */
#include "cli/history_command.h"

#include <optional>
#include <vector>

#include "cli/command_steps.h"
#include "model/module_identity.h"
#include "operations/config_compare.h"
#include "operations/config_history.h"

namespace rkv::cli {

HistoryOutput ListHistory(const QString& root, const QString& serial) {
    HistoryOutput listing;
    listing.serial = serial;
    const std::vector<HistoryEntry> entries = ConfigHistory(root).entries(serial);
    SilentPrompts silent;
    std::vector<std::optional<Configuration>> read;
    for (const HistoryEntry& e : entries) read.push_back(ReadConfigurationFile(silent, e.path));
    for (size_t i = 0; i < entries.size(); ++i) {
        HistoryRow row;
        row.when = entries[i].when;
        row.serial = entries[i].serial;
        row.path = entries[i].path;
        row.damaged = !read[i];
        // The last entry, and any entry next to a damaged one, keeps the row's default count.
        if (read[i] && i + 1 < entries.size() && read[i + 1])
            row.changed = CompareConfigurations(*read[i + 1], *read[i], false).differing;
        listing.rows.push_back(row);
    }
    return listing;
}

int HistoryStep(ModuleJob& job, const Step&, StepResult& s) {
    const QString& root = job.context().settings.historyRoot;
    if (root.isEmpty()) {
        job.say(QStringLiteral("История конфигураций не ведётся."));
        HistoryOutput none;
        none.kept = false;
        s.output = none;
        return kExitOk;
    }
    s.output = ListHistory(root, SerialText(job.model().avsnc));
    return kExitOk;
}

}  // namespace rkv::cli
