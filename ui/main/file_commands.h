// The main window's file commands without a widget: load and save a
// configuration, write the parameter map, write the loaded configuration,
// compare with a file, compare two files, the history of configurations.
// It asks the user through UserPrompts and leaves what needs a window (the
// comparison and history windows, the settings page) to FileCommandViews,
// so a test drives every command with scripted prompts and a fake view.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "model/device_model.h"
#include "model/ports.h"
#include "operations/config_compare.h"
#include "operations/config_history.h"

namespace rkv::ui {

// The default name of the parameter map: ConfigPath up to its last '.'
// (searched in the whole path), then ".txt".
QString ParameterMapName(const QString& configPath);

// The question asked before a configuration file saved from a module on the
// other microcontroller is loaded; empty when the file is of this module's
// microcontroller or either is unknown.
QString OtherVariantLoadQuestion(uint16_t fileCode, uint16_t moduleCode);

// The windows and pages the file commands use.
class FileCommandViews {
public:
    virtual ~FileCommandViews() = default;
    // The settings page shows the loaded comment, inputs and network.
    virtual void showLoadedConfiguration() = 0;
    // The settings page's edited values into the current records.
    virtual void collectForWriteAll() = 0;
    // The comparison of the module with `file`, titled `title`, run modally.
    virtual void compareWithModule(const Configuration& file, const CompareSetup& setup, const QString& title) = 0;
    // The comparison of two files, run modally.
    virtual void compareFiles(const Configuration& first, const QString& firstPath, const Configuration& second,
                              const QString& secondPath) = 0;
    // The history window for `serial` (empty: every module); what the user
    // chose in it, nothing when closed without a choice.
    struct HistoryChoice {
        HistoryEntry entry;
        bool restore = false;  // "Восстановить...", else "Сравнить..."
    };
    virtual std::optional<HistoryChoice> chooseHistoryEntry(const QString& root, const QString& serial,
                                                            bool connected) = 0;
};

class FileCommands final : public QObject {
    Q_OBJECT
public:
    FileCommands(DeviceModel& model, UserPrompts& prompts, FileCommandViews& views, QObject* parent = nullptr);
    ~FileCommands() override;

    void loadConfiguration();
    void saveConfiguration();
    void writeParameterMap();
    void writeLoadedConfiguration();
    void compareWithFile();
    void compareFiles();
    void showHistory();

    // Keeps the module's configuration under `root` before every
    // configuration write (empty: no history, as in tests).
    void setHistoryRoot(const QString& root);
    const QString& historyRoot() const { return historyRoot_; }

private:
    std::optional<Configuration> chooseAndRead(const QString& title, QString* path = nullptr);
    // The module's serial number for the history window: empty in simulation
    // mode or before the module has told it.
    QString connectedSerial() const;

    DeviceModel& model_;
    UserPrompts& prompts_;
    FileCommandViews& views_;
    QString historyRoot_;
    std::unique_ptr<HistoryRecorder> history_;
};

}  // namespace rkv::ui
