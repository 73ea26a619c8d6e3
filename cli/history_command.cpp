#include "cli/history_command.h"

#include <QJsonObject>
#include <QLocale>
#include <map>
#include <optional>
#include <vector>

#include "operations/config_compare.h"
#include "operations/config_history.h"

namespace rkv::cli {

HistoryListing ListHistory(const QString& root, const QString& serial) {
    HistoryListing listing;
    const std::vector<HistoryEntry> entries = ConfigHistory(root).entries(serial);
    if (entries.empty()) {
        listing.text = QStringLiteral("Сохранённых конфигураций модуля %1 нет.\n").arg(serial);
        return listing;
    }
    SilentPrompts silent;
    std::vector<std::optional<Configuration>> read;
    for (const HistoryEntry& e : entries) read.push_back(ReadConfigurationFile(silent, e.path));
    for (size_t i = 0; i < entries.size(); ++i) {
        QString changed = QStringLiteral("—");
        QJsonValue changedJson;
        if (!read[i]) {
            changed = QStringLiteral("файл повреждён");
            changedJson = QStringLiteral("damaged");
        } else if (i + 1 < entries.size() && read[i + 1]) {
            const int n = CompareConfigurations(*read[i + 1], *read[i], false).differing;
            changed = QString::number(n);
            changedJson = n;
        }
        listing.text += QStringLiteral("%1  %2  изменено: %3  %4\n")
                            .arg(QLocale::c().toString(entries[i].when, QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                 entries[i].serial, changed.leftJustified(4), entries[i].path);
        QJsonObject o;
        o[QStringLiteral("date")] = entries[i].when.toString(Qt::ISODateWithMs);
        o[QStringLiteral("serial")] = entries[i].serial;
        o[QStringLiteral("changed")] = changedJson;
        o[QStringLiteral("path")] = entries[i].path;
        listing.entries.append(o);
    }
    return listing;
}

}  // namespace rkv::cli
