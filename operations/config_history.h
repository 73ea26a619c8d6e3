// The history of every configuration a module had: before anything writes a
// module's configuration, the configuration as last read is kept as an
// ordinary configuration file (with the module's own Ethernet record in the
// Ethernet section) when it differs from the newest one kept for that module:
// <root>/<serial>/<date-time>.cfg, the newest 200 per module.
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <vector>

#include "operations/config_compare.h"
#include "model/device_model.h"

namespace rkv {

// The names the window and the command line run under, so that both keep
// their history in the same folder.
inline constexpr const char* kHistoryOrganizationName = "ZAZA \"Зорница\": РКВ210";
inline constexpr const char* kHistoryApplicationName = "RKV210";

struct HistoryEntry {
    QString path;
    QString serial;
    QDateTime when;  // local time, from the file name
};

class ConfigHistory {
public:
    static constexpr int kKeepPerModule = 200;

    // `root`: the folder holding one folder per module.
    explicit ConfigHistory(QString root) : root_(std::move(root)) {}
    // The user's data folder of the program (QStandardPaths::AppDataLocation) + "/history".
    static QString DefaultRoot();
    // The module's serial number as the folder name ("2101001").
    static QString SerialName(const AvsncBlock& avsnc);

    enum class SaveResult { Saved, Unchanged, Failed };
    // Keeps `configuration` for module `serial` unless the newest entry holds
    // the same bytes; prunes to the newest 200. `error` says why it failed.
    SaveResult save(const Configuration& configuration, const QString& serial, QString& error,
                    const QDateTime& now = QDateTime::currentDateTime());

    // The entries of one module (all modules when `serial` is empty), newest first.
    std::vector<HistoryEntry> entries(const QString& serial = QString()) const;
    const QString& root() const { return root_; }

private:
    QString root_;
};

// Keeps the module's configuration in the history before each configuration
// write the model is asked for. A failure never stops the write: it is
// handed to `report` once per recorder.
class HistoryRecorder final : public ConfigurationWriteObserver {
public:
    HistoryRecorder(DeviceModel& model, QString root, std::function<void(const QString&)> report);
    ~HistoryRecorder() override;
    HistoryRecorder(const HistoryRecorder&) = delete;
    HistoryRecorder& operator=(const HistoryRecorder&) = delete;

    // Takes the copy of the module's configuration.
    void beforeConfigurationWrite(int32_t code) override;
    // Keeps the copy, once the write has been requested.
    void afterConfigurationRequest(int32_t code) override;
    // The last outcome (Unchanged before the first write, or when the module
    // has not been read completely).
    ConfigHistory::SaveResult lastResult() const { return last_; }

private:
    DeviceModel& model_;
    ConfigHistory history_;
    std::function<void(const QString&)> report_;
    std::optional<Configuration> pending_;
    QString pendingSerial_;
    bool reported_ = false;
    ConfigHistory::SaveResult last_ = ConfigHistory::SaveResult::Unchanged;
};

// The module's configuration as last read, complete for a history entry
// (nothing while a record of it has not been read).
std::optional<Configuration> ModuleConfigurationForHistory(DeviceModel& model, QString& serial);

}  // namespace rkv
