#include "cli/history_command.h"

#include <QLocale>
#include <map>
#include <optional>
#include <vector>

#include "app/config_compare.h"
#include "app/config_history.h"

namespace rkv::cli {

namespace {

class SilentPrompts final : public UserPrompts {
public:
    PromptAnswer message(const QString&, PromptIcon, PromptButtons) override { return PromptAnswer::Cancel; }
    std::optional<QString> chooseFile(const FileDialogRequest&) override { return std::nullopt; }
};

}  // namespace

QString HistoryListing(const QString& root, const QString& serial) {
    const std::vector<HistoryEntry> entries = ConfigHistory(root).entries(serial);
    if (entries.empty()) return QStringLiteral("Сохранённых конфигураций модуля %1 нет.\n").arg(serial);
    SilentPrompts silent;
    std::vector<std::optional<Configuration>> read;
    for (const HistoryEntry& e : entries) read.push_back(ReadConfigurationFile(silent, e.path));
    QString out;
    for (size_t i = 0; i < entries.size(); ++i) {
        QString changed = QStringLiteral("—");
        if (!read[i])
            changed = QStringLiteral("файл повреждён");
        else if (i + 1 < entries.size() && read[i + 1])
            changed = QString::number(CompareConfigurations(*read[i + 1], *read[i], false).differing);
        out += QStringLiteral("%1  %2  изменено: %3  %4\n")
                   .arg(QLocale::c().toString(entries[i].when, QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                        entries[i].serial, changed.leftJustified(4), entries[i].path);
    }
    return out;
}

}  // namespace rkv::cli
