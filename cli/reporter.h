// The one event stream of a run: messages, the progress of an update, a
// result per module and a summary. Commands only emit events; a reporter
// renders them: TextReporter as bars on a terminal or plain lines on a pipe
// (standard error, with the command's own output on standard output), and
// JsonReporter as JSON Lines on standard output (one object per event,
// nothing else there). The per-module log is written from the results.
#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "cli/board.h"
#include "cli/cli.h"
#include "cli/report.h"
#include "cli/step_output.h"
#include "model/ports.h"

namespace rkv::cli {

// One step of a module's chain as it ended.
struct StepResult {
    QString command;
    QString file;          // the file the step used (after the serial number was added), or empty
    int status = kExitOk;
    bool skipped = false;  // flash --skip-same: the module had the version already
    double seconds = 0;
    QString error;         // the last message of a failed step
    std::optional<StepOutput> output;  // what the step found (status, diff, history, netcheck)
    // The parameters the step wrote by name (set, restore --units), in the
    // order given, each as typed; a password as "***".
    std::vector<std::pair<QString, QString>> values;
    QString imageSha256;   // flash: the SHA-256 of the image file, in hexadecimal
};

// Where a chain stood when the operator stopped the run.
struct Interruption {
    QString step;      // the step under way ("flash"), "connect" before the first
    QString progress;  // how far it came ("блок 1234 из 4096", "шаг не начат")
};

// What a module's chain did.
struct ModuleResult {
    QString device;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    bool identified = false;    // the module answered its identity
    QString model;
    QString softwareCode;       // "0x8101"
    QString serialBefore;       // "2206042"
    QString serialAfter;
    QString firmwareBefore;     // "2.1"
    QString firmwareAfter;
    std::optional<uint32_t> configCrcBefore;  // CRC of the configuration-file image of the records
    std::optional<uint32_t> configCrcAfter;
    int status = kExitOk;
    QString error;              // empty when status is 0; the cause first
    QString plannedSerial;      // the number the run planned for this unit ("2405017"), or empty
    std::optional<Interruption> interrupted;  // the operator stopped the run here
    std::vector<StepResult> steps;
    // For the plant's records: where and by whom, which attempt on this unit,
    // and when (UTC).
    QString station;
    QString operatorName;
    int attempt = 1;            // 1 + the unit's earlier results in the log
    QDateTime startedAt;
    QDateTime finishedAt;
};

// The output of the chain's last step that left one of type T, or nullptr.
template <typename T>
const T* LastOutput(const ModuleResult& r) {
    for (auto s = r.steps.rbegin(); s != r.steps.rend(); ++s)
        if (s->output)
            if (const T* found = std::get_if<T>(&*s->output)) return found;
    return nullptr;
}

class Reporter {
public:
    virtual ~Reporter() = default;
    // The run goes on with `count` modules (slots 0 to count - 1); called
    // once they are chosen, before any of them runs.
    virtual void setModules(int count) = 0;
    // Module `slot` is called `label` (its device path); -1 is the run.
    virtual void setLabel(int slot, const QString& label) = 0;
    virtual void message(int slot, const QString& text) = 0;
    virtual void progress(int slot, const QString& status, const UpdateProgress& p) = 0;
    // The update of `slot` ended; `finalStatus` is its last status line
    // ("Обновление завершено"), empty when it failed.
    virtual void finishProgress(int slot, const QString& finalStatus) = 0;
    virtual void result(int slot, const ModuleResult& r) = 0;
    // What a step made without a module found (slot -1): a comparison of
    // two files, a network check at a typed address.
    virtual void output(int slot, const StepOutput& output) = 0;
    // Every module has ended; `status` is the run's exit status.
    virtual void summary(const std::vector<ModuleResult>& results, int status) = 0;
    // Called now and then while modules run (a terminal redraws its bars).
    virtual void tick() {}
    // Two files compared without a module: whether they differ, for the
    // summary's count.
    virtual void filesCompared(bool different) { (void)different; }
    // A network check at a typed address ended: whether the module answered,
    // for the summary's count.
    virtual void checkedWithoutModule(bool answered) { (void)answered; }
};

// Bars or plain lines on standard error, a command's output on standard
// output in the order of the modules once they have all ended.
class TextReporter final : public Reporter {
public:
    TextReporter(Console& console, int modules, QString command);
    void setModules(int count) override;
    void setLabel(int slot, const QString& label) override;
    void message(int slot, const QString& text) override;
    void progress(int slot, const QString& status, const UpdateProgress& p) override;
    void finishProgress(int slot, const QString& finalStatus) override;
    void result(int slot, const ModuleResult& r) override;
    void output(int slot, const StepOutput& output) override;
    void summary(const std::vector<ModuleResult>& results, int status) override;
    void tick() override;

private:
    Console& console_;
    Board board_;
    QString command_;
};

// JSON Lines on standard output.
class JsonReporter final : public Reporter {
public:
    JsonReporter(Console& console, int modules);
    void setModules(int count) override;
    void setLabel(int slot, const QString& label) override;
    void message(int slot, const QString& text) override;
    void progress(int slot, const QString& status, const UpdateProgress& p) override;
    void finishProgress(int slot, const QString& finalStatus) override;
    void result(int slot, const ModuleResult& r) override;
    void output(int slot, const StepOutput& output) override;
    void summary(const std::vector<ModuleResult>& results, int status) override;
    void filesCompared(bool different) override { filesDifferent_ = different; }
    void checkedWithoutModule(bool answered) override { checkFailed_ = !answered; }

private:
    struct Slot {
        QString label;
        QString status;
        int percent = -1;
    };
    void emitLine(QJsonObject o);
    void emitRows(int slot, const std::vector<QJsonObject>& rows);
    QJsonValue device(int slot) const;

    Console& console_;
    std::mutex mutex_;
    std::vector<Slot> slots_;
    bool filesDifferent_ = false;
    bool checkFailed_ = false;
};

// The result as a JSON object (the result line and the log record share it).
QJsonObject ResultJson(const ModuleResult& r);

std::unique_ptr<Reporter> MakeReporter(bool json, Console& console, int modules, const QString& command);

// Hands every message to the reporter as the run's own (not a module's);
// for the file checks made before any module is opened.
class ReportingPrompts final : public UserPrompts {
public:
    explicit ReportingPrompts(Reporter& reporter) : reporter_(reporter) {}
    PromptAnswer message(const QString& text, PromptIcon, PromptButtons buttons) override {
        reporter_.message(-1, text);
        return buttons == PromptButtons::Ok ? PromptAnswer::Ok : PromptAnswer::Cancel;
    }
    std::optional<QString> chooseFile(const FileDialogRequest&) override { return std::nullopt; }

private:
    Reporter& reporter_;
};

}  // namespace rkv::cli
