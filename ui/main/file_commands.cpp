/*
 * Runs the main window's file commands as short chains. Each command asks for a path through
 * prompts_.chooseFile and stops at once when the user cancels (an empty optional). The path then
 * goes to a loader or writer from the app layer, and the loaded or compared result goes on to
 * views_. The builders in the anonymous namespace fix each dialog's title, filters and extension.
 * setHistoryRoot replaces the HistoryRecorder, and an empty root keeps none. Every read of the
 * module's serial number holds ExchangeLock.
 */
#include "ui/main/file_commands.h"

#include <QFileInfo>
#include <QMetaObject>
#include <mutex>

#include "app/config_file.h"
#include "app/parameter_map.h"
#include "model/commands.h"
#include "model/module_identity.h"

namespace rkv::ui {

namespace {

FileFilter AllFiles() { return {QStringLiteral("Все файлы (*.*)"), QStringLiteral("*.*")}; }
FileFilter ConfigurationFiles() { return {QStringLiteral("RKV save (*.cfg)"), QStringLiteral("*.cfg")}; }

// The file dialogs of the commands: their kind, title, filters, extension
// and first name.
FileDialogRequest ConfigurationDialog(bool save, const QString& title, const QString& initialName = QString()) {
    FileDialogRequest request;
    request.save = save;
    request.title = title;
    request.filters = {ConfigurationFiles(), AllFiles()};
    request.defaultExtension = QStringLiteral("*.cfg");
    request.initialName = initialName;
    return request;
}

FileDialogRequest ParameterMapDialog(const QString& initialName) {
    FileDialogRequest request;
    request.save = true;
    request.title = QStringLiteral("Сохранить в текстовом виде как...");
    request.filters = {{QStringLiteral("CFG text (*.txt)"), QStringLiteral("*.txt")}, AllFiles()};
    request.defaultExtension = QStringLiteral("*.txt");
    request.initialName = initialName;
    return request;
}

const QString kModuleSide = QStringLiteral("В модуле");

}  // namespace

// The cut is at the last '.' of the whole string, so "C:/x/plant.cfg" gives "C:/x/plant.txt", a
// path without a dot just gets ".txt" added, and an empty ConfigPath gives ".txt".
QString ParameterMapName(const QString& configPath) {
    QString name = configPath;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) name.truncate(dot);
    return name + QStringLiteral(".txt");
}

// An empty warning means no question at all; otherwise the warning is followed by the question,
// and loadConfiguration asks it with Ok and Cancel.
QString OtherVariantLoadQuestion(uint16_t fileCode, uint16_t moduleCode) {
    const QString warning = FileVariantWarning(fileCode, moduleCode);
    if (warning.isEmpty()) return QString();
    return warning + QStringLiteral("\n\nЗагрузить конфигурацию из файла?");
}

FileCommands::FileCommands(DeviceModel& model, UserPrompts& prompts, FileCommandViews& views, QObject* parent)
    : QObject(parent), model_(model), prompts_(prompts), views_(views) {}

FileCommands::~FileCommands() = default;

void FileCommands::loadConfiguration() {
    const std::optional<QString> path =
        prompts_.chooseFile(ConfigurationDialog(false, QStringLiteral("Открыть Файл...")));
    if (!path) return;
    // A file of the other microcontroller is loaded only when the user says
    // so; the file's own faults are told first, by the loader's checks.
    const uint16_t moduleCode = model_.SoftwareCode.load();
    // When the module's code has no variant name, this check is skipped and the file is read only
    // by LoadConfiguration.
    if (!VariantMcuName(moduleCode).isEmpty()) {
        // The file is read here only for its software code; LoadConfiguration reads the same path
        // again on its own.
        const std::optional<Configuration> file = ReadConfigurationFile(prompts_, *path);
        if (!file) return;
        const QString question = OtherVariantLoadQuestion(file->softwareCode, moduleCode);
        // Any answer other than Ok, including closing the box, leaves the module's configuration
        // as it was.
        if (!question.isEmpty() &&
            prompts_.message(question, PromptIcon::Warning, PromptButtons::OkCancel) != PromptAnswer::Ok)
            return;
    }
    // The settings page is refreshed only after a load that succeeded.
    if (!LoadConfiguration(model_, prompts_, *path)) return;
    views_.showLoadedConfiguration();
}

void FileCommands::saveConfiguration() {
    const std::optional<QString> path =
        prompts_.chooseFile(ConfigurationDialog(true, QStringLiteral("Сохранить как..."), model_.ConfigPath));
    if (!path) return;
    SaveConfiguration(model_, prompts_, *path);
}

void FileCommands::writeParameterMap() {
    // The proposed name follows ConfigPath, for example "plant.cfg" proposes "plant.txt".
    const std::optional<QString> path = prompts_.chooseFile(ParameterMapDialog(ParameterMapName(model_.ConfigPath)));
    if (!path) return;
    WriteParameterMap(model_, prompts_, *path);
}

void FileCommands::writeLoadedConfiguration() {
    if (prompts_.message(QStringLiteral("Записать все параметры в память контроллера?"), PromptIcon::Question,
                         PromptButtons::OkCancel) != PromptAnswer::Ok)
        return;
    // The edits on the settings page are gathered into the records before USB_WriteAll is
    // requested, so the write carries what the page shows.
    views_.collectForWriteAll();
    model_.requestCommand(USB_WriteAll);
}

// Returns nothing both on cancel and on a failed read; `path` is already set once a file was
// chosen, even if reading it then fails.
std::optional<Configuration> FileCommands::chooseAndRead(const QString& title, QString* path) {
    const std::optional<QString> chosen = prompts_.chooseFile(ConfigurationDialog(false, title));
    if (!chosen) return std::nullopt;
    if (path != nullptr) *path = *chosen;
    return ReadConfigurationFile(prompts_, *chosen);
}

void FileCommands::compareWithFile() {
    QString path;
    const std::optional<Configuration> file = chooseAndRead(QStringLiteral("Открыть Файл..."), &path);
    if (!file) return;
    CompareSetup setup;
    setup.mode = CompareMode::ModuleWithFile;
    // A nonzero StendMode turns on the service mode of the comparison.
    setup.serviceMode = model_.StendMode != 0;
    setup.nameA = kModuleSide;
    // Only the file name, without its folder, names the file side and the window title.
    setup.nameB = QFileInfo(path).fileName();
    views_.compareWithModule(*file, setup, QStringLiteral("Сравнение с файлом: %1").arg(setup.nameB));
}

void FileCommands::compareFiles() {
    QString first, second;
    const std::optional<Configuration> a = chooseAndRead(QStringLiteral("Первый файл для сравнения..."), &first);
    if (!a) return;
    // The second file is asked for only after the first has been read; cancelling either one ends
    // the command.
    const std::optional<Configuration> b = chooseAndRead(QStringLiteral("Второй файл для сравнения..."), &second);
    if (!b) return;
    views_.compareFiles(*a, first, *b, second);
}

QString FileCommands::connectedSerial() const {
    // In simulation mode, or before a valid serial number has arrived, no serial is given, so the
    // history window lists every module.
    if (model_.SimulationMode.load() != 0 || !model_.AvsncValid.load()) return QString();
    std::lock_guard<std::mutex> lock(model_.ExchangeLock);
    return SerialText(model_.exchange.avsnc);
}

void FileCommands::showHistory() {
    // An empty root means setHistoryRoot keeps no history, so there is nothing to list.
    if (historyRoot_.isEmpty()) {
        prompts_.message(QStringLiteral("История конфигураций не ведётся."), PromptIcon::Information,
                         PromptButtons::Ok);
        return;
    }
    // The connected module's entries; every module's in simulation mode or
    // before a module has told its serial number.
    const std::optional<FileCommandViews::HistoryChoice> choice =
        views_.chooseHistoryEntry(historyRoot_, connectedSerial(), model_.AvsncValid.load());
    if (!choice) return;
    const std::optional<Configuration> entry = ReadConfigurationFile(prompts_, choice->entry.path);
    if (!entry) return;
    CompareSetup setup;
    // The dialog's Restore choice opens the restoring comparison; any other choice opens the plain
    // comparison.
    setup.mode = choice->restore ? CompareMode::RestoreHistory : CompareMode::ModuleWithHistory;
    setup.serviceMode = model_.StendMode != 0;
    // Without a valid serial number ownHistory keeps its default, so a restore never counts as
    // this module's own entry.
    if (model_.AvsncValid.load()) {
        // Going back to an entry of this very module restores its network too.
        std::lock_guard<std::mutex> lock(model_.ExchangeLock);
        setup.ownHistory = choice->entry.serial == SerialText(model_.exchange.avsnc);
    }
    setup.nameA = kModuleSide;
    // The history side is named by the entry's time.
    setup.nameB = HistoryEntryName(choice->entry.when);
    views_.compareWithModule(*entry, setup, setup.nameB);
}

void FileCommands::setHistoryRoot(const QString& root) {
    historyRoot_ = root;
    // The old recorder is destroyed before a new one is made, so at most one records at a time; an
    // empty root leaves none.
    history_.reset();
    if (root.isEmpty()) return;
    // The report waits until the write has been requested: a history that
    // cannot be kept never holds a write up.
    history_ = std::make_unique<HistoryRecorder>(model_, root, [this](const QString& text) {
        // The warning is posted to this object's event loop rather than shown inside the
        // recorder's call, so the message box appears only after the write request has gone on.
        QMetaObject::invokeMethod(
            this, [this, text] { prompts_.message(text, PromptIcon::Warning, PromptButtons::Ok); },
            Qt::QueuedConnection);
    });
}

}  // namespace rkv::ui
