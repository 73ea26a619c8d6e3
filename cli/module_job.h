// One module's part of a run: its own exchange worker (a ModuleSession on
// its own thread), the chain of steps run in order, and the small waits and
// messages every step is made of. The steps themselves are in the command
// files (command_steps.h), picked from the command table.
#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "cli/cli.h"
#include "cli/module_log.h"
#include "cli/options.h"
#include "cli/reporter.h"
#include "cli/session.h"
#include "operations/units_table.h"

namespace rkv {
class HistoryRecorder;
}

namespace rkv::cli {

// The file name that stands for standard output (backup, map) or standard
// input (restore, diff).
inline bool IsStdStream(const QString& file) { return file == QLatin1String("-"); }
// Standard input as the messages name it.
inline QString StdInName() { return QStringLiteral("стандартный ввод"); }

// Claims output file names for a run over several modules.
class NameClaims {
public:
    // `file` with "-<serial>" before its extension; when another module of
    // the run has taken that name, the device's own name is added too.
    QString claim(const QString& file, const QString& serial, const QString& devicePath);

private:
    std::mutex mutex_;
    std::set<QString> taken_;
};

// The values a run writes by name: each set step's NAME=VALUE (a password
// given as @FILE or "-" already read), and the units table's rows.
struct NamedValues {
    std::vector<std::vector<TypedValue>> steps;  // by the step's index in the chain
    std::optional<UnitsTable> units;
    bool skipMissing = false;
};

// Holds every module's chain until each module has told its serial number,
// so that a units table without the row of a connected module stops the
// run before any module is written.
class UnitsGate {
public:
    UnitsGate(const NamedValues& named, size_t modules) : named_(named), waiting_(modules) {}
    // This module's serial number (empty: it did not connect); waits for the
    // others. The message when the run must stop, or nothing.
    std::optional<QString> pass(const QString& serial);

private:
    const NamedValues& named_;
    std::mutex mutex_;
    std::condition_variable all_;
    size_t waiting_;
    QStringList missing_;
};

// What every module's job shares in a run.
struct RunContext {
    const CliOptions& o;
    ModuleSource& source;
    Console& console;
    Reporter& reporter;
    const RunSettings& settings;
    NameClaims& names;
    const QByteArray& input;  // standard input, for restore and diff from "-"
    ModuleLog& log;
    const NamedValues& named;
    UnitsGate& gate;
};

// Connects to one module, then runs the steps of the chain in order; the
// first step that fails ends this module's chain.
class ModuleJob {
public:
    using Clock = std::chrono::steady_clock;

    ModuleJob(RunContext& run, const ModuleEntry& entry, int slot, std::optional<int> serialNumber,
              QString plannedSerial, bool reserved);
    ModuleResult run();

    // --- for the steps ---
    RunContext& context() { return run_; }
    const CliOptions& options() const { return o_; }
    ModuleSession& session() { return session_; }
    DeviceModel& model() { return session_.model(); }
    const ModuleEntry& entry() const { return entry_; }
    int slot() const { return slot_; }
    std::optional<int> serialNumber() const { return serialNumber_; }  // --serial-from: this module's number
    bool reserved() const { return reserved_; }  // the run reserved this module's number in the log

    // A message about this module.
    void say(const QString& text);
    // The cause of a failed step, said and kept first for its error.
    void fail(const QString& text);
    // The text a failed step's error gives instead of its last message.
    void setErrorText(const QString& text) { setLastMessage(text); }
    // How far the step came ("блок 12 из 4096"), and what an interruption
    // now would leave the module with.
    void setProgress(const QString& text) { progress_ = text; }
    void setModuleState(const QString& text) { moduleState_ = text; }

    Clock::time_point deadline() const;
    // The next event before `until`; nothing when the time is up or the
    // operator asked to stop.
    std::optional<SessionEvent> nextEvent(Clock::time_point until);
    // A wait that ended without its event: the deadline, or an interrupt.
    int timedOut();
    int linkFailed(int command);
    // Waits for a page event `code`; a link error or the deadline ends the wait.
    int waitPage(int code);
    // Waits for the `count`-th main event `code` with data (phase 1).
    int waitMain(int code, int count = 1);
    // A file written to standard output that did not get there.
    int stdoutFailed();
    // The file a step writes: with --all the module's serial number is added.
    QString targetFile(const Step& step);
    // The history's recorder for the writes of one step; none when the run
    // keeps no history.
    std::unique_ptr<HistoryRecorder> recordHistory();

private:
    int connect();
    int runChain(ModuleResult& r);
    int runStep(const Step& step, StepResult& s);
    void describe(ModuleResult& r, bool before);
    void printWorkerMessage(const QString& text);
    QString stepError() const;
    QString whereText() const;
    int interruptedNow();
    int interruptedBefore(const Step& step);

    RunContext& run_;
    const CliOptions& o_;
    const ModuleEntry& entry_;
    int slot_;
    std::optional<int> serialNumber_;
    QString plannedSerial_;  // the number this module is to get ("2405017"), or empty
    bool reserved_ = false;
    bool serialGiven_ = false;
    // The last message said: the exchange thread says the worker's messages
    // while the job's thread says its own and reads it for a step's error.
    QString lastMessage() const;
    void setLastMessage(const QString& text);
    mutable std::mutex messageLock_;
    QString lastMessage_;
    QString cause_;  // the first cause told in the step
    QString stepName_ = QStringLiteral("connect");
    QString progress_;     // how far the step came
    QString moduleState_;  // what an interrupted step leaves the module with
    bool interrupted_ = false;
    ModuleSession session_;
};

}  // namespace rkv::cli
