/*
 * Runs diff and the selective restore on the command line. The offline diff reads two files,
 * either of which may come from standard input, and hands the comparison to the run's reporter.
 * The module diff compares the model's configuration with one file and stores the comparison in
 * the step's result. The selective restore plans a write of the chosen groups only.
 * RunSelectiveWrite then feeds session events to the write until it has read back and compared, or
 * the job's deadline passes. File messages reach the job through SayingPrompts rather than through
 * dialogs.
 */
#include "cli/diff_command.h"

#include <chrono>
#include <functional>

#include "operations/selective_write.h"
#include "cli/reporter.h"
#include "cli/module_job.h"
#include "cli/command_steps.h"

namespace rkv::cli {

namespace {

// Collects the messages of a check for the caller to print.
class SayingPrompts final : public UserPrompts {
public:
    explicit SayingPrompts(const std::function<void(const QString&)>& say) : say_(say) {}
    PromptAnswer message(const QString& text, PromptIcon, PromptButtons buttons) override {
        say_(text);
        // Only a plain Ok message is answered Ok; any question is answered Cancel, so a check that
        // asks to go on declines.
        return buttons == PromptButtons::Ok ? PromptAnswer::Ok : PromptAnswer::Cancel;
    }
    // The command line has no file dialog, so a request for a file gets none.
    std::optional<QString> chooseFile(const FileDialogRequest&) override { return std::nullopt; }

private:
    const std::function<void(const QString&)>& say_;
};

void SayNotes(const Comparison& c, const std::function<void(const QString&)>& say) {
    // Only the other-variant warning is said here; the absence notes go through Compared.
    if (!c.variantWarning.isEmpty()) say(c.variantWarning);
}

// A file as the notes name it: as typed, standard input in words.
QString FileName(const QString& file) {
    return file == QLatin1String("-") ? QStringLiteral("со стандартного ввода") : file;
}

// Zero differing parameters gives kExitOk; one or more gives kExitDifferent.
int DiffStatus(const Comparison& c) { return c.differing == 0 ? kExitOk : kExitDifferent; }

// A step's configuration file, or standard input for "-".
std::optional<Configuration> ReadStepFile(UserPrompts& prompts, const QString& file, const QByteArray& input) {
    // The caller has already read standard input into `input`, and the bytes are parsed under a
    // fixed name in place of a path.
    if (file == QLatin1String("-"))
        return ReadConfigurationBytes(prompts, QStringLiteral("стандартный ввод"),
                                      reinterpret_cast<const uint8_t*>(input.constData()),
                                      static_cast<size_t>(input.size()));
    return ReadConfigurationFile(prompts, file);
}

// The comparison and its captions; the notes of a side without network
// settings go above the table, or, in JSON Lines that carry no table, are
// said as messages.
ComparisonOutput Compared(const Comparison& c, const QString& headerA, const QString& headerB, const CliOptions& o,
                          const std::function<void(const QString&)>& say) {
    if (o.json)
        for (const QString& note : c.absenceNotes) say(note);
    return ComparisonOutput{c, headerA, headerB, o.allRows};
}

QString WrittenText(const SelectiveWrite& write) {
    if (write.written().empty()) return QStringLiteral("ничего");
    QStringList names;
    for (ConfigRecord r : write.written()) names << ConfigRecordName(r);
    return names.join(QStringLiteral(", "));
}

}  // namespace

QStringList RestoreKeys() {
    QStringList keys;
    for (const QString& key : SelectionKeys())
        if (key != QLatin1String("calibration")) keys << key;
    return keys;
}

int RunOfflineDiff(const Step& step, const CliOptions& o, const QByteArray& input, Reporter& reporter) {
    ReportingPrompts prompts(reporter);
    const std::optional<Configuration> a = ReadStepFile(prompts, step.file, input);
    // If the first file fails, the second is never read; the failure's message has already gone
    // out through the prompts.
    if (!a) return kExitBadFile;
    const std::optional<Configuration> b = ReadStepFile(prompts, step.file2, input);
    if (!b) return kExitBadFile;
    CompareSetup setup;
    setup.mode = CompareMode::TwoFiles;
    setup.nameA = FileName(step.file);
    setup.nameB = FileName(step.file2);
    const Comparison c = CompareConfigurations(*a, *b, setup);
    if (!c.variantWarning.isEmpty()) reporter.message(-1, c.variantWarning);
    const auto say = [&](const QString& text) { reporter.message(-1, text); };
    reporter.output(-1, Compared(c, step.file, step.file2, o, say));
    const int status = DiffStatus(c);
    // Tells the reporter whether the two files differed.
    reporter.filesCompared(status == kExitDifferent);
    return status;
}

int DiffStep(ModuleJob& job, const Step& step, StepResult& s) {
    s.file = step.file;
    const auto say = [&](const QString& text) { job.say(text); };
    SayingPrompts prompts(say);
    const std::optional<Configuration> file = ReadStepFile(prompts, step.file, job.context().input);
    if (!file) return kExitBadFile;
    // Side A of the comparison is the configuration the model currently holds.
    const Configuration module = ConfigurationFromModule(job.model());
    CompareSetup setup;
    setup.mode = CompareMode::ModuleWithFile;
    setup.nameA = QStringLiteral("В модуле");
    setup.nameB = FileName(step.file);
    const Comparison c = CompareConfigurations(module, *file, setup);
    SayNotes(c, say);
    s.output = Compared(c, QStringLiteral("В модуле"), QStringLiteral("В файле"), job.options(), say);
    const int status = DiffStatus(c);
    // A module that differs tells the count as its result's error, without
    // a second line beside the table.
    if (status == kExitDifferent) job.setErrorText(DifferenceCountText(c));
    return status;
}

int RestoreOnly(ModuleJob& job, const Step& step) {
    const auto say = [&](const QString& text) { job.say(text); };
    const CliOptions& o = job.options();
    SayingPrompts prompts(say);
    const std::optional<Configuration> file = ReadStepFile(prompts, step.file, job.context().input);
    if (!file) return kExitBadFile;
    DeviceModel& m = job.model();
    const Configuration module = ConfigurationFromModule(m);
    // This comparison serves only its notes; the write plan is built from the two configurations
    // themselves.
    const Comparison c = CompareConfigurations(module, *file, true);
    SayNotes(c, say);
    // Asked for the network of a file that holds none: said, not skipped silently.
    if (o.only.contains(QLatin1String("network")) && !file->has(ConfigRecord::Ethernet))
        say(NetworkAbsenceNote(FileName(step.file)));
    // RowsOfKeys turns the --only groups into rows, and only those rows can enter the plan.
    return RunSelectiveWrite(job, PlanSelectiveWrite(module, *file, RowsOfKeys(o.only)),
                             QStringLiteral("Модуль уже хранит эти параметры файла; ничего не записано."));
}

int RunSelectiveWrite(ModuleJob& job, const WritePlan& plan, const QString& nothingToWrite) {
    const auto say = [&](const QString& text) { job.say(text); };
    SelectiveWrite write(job.model());
    switch (write.start(plan, false)) {
    case SelectiveStart::NothingToWrite:
        say(nothingToWrite);
        return kExitOk;
    // A module that has not been read yet and a running update both refuse the write with one
    // message and kExitModuleError.
    case SelectiveStart::NotRead:
    case SelectiveStart::UpdateRunning:
        say(QStringLiteral("Параметры модуля ещё не прочитаны; ничего не записано."));
        return kExitModuleError;
    case SelectiveStart::Started:
        break;
    }
    // Each record's write is one exchange the worker finishes; an interrupt
    // is seen between two of them, and no further record is asked for.
    auto until = job.deadline();
    while (write.running()) {
        const std::optional<SessionEvent> e = job.nextEvent(until);
        if (!e) {
            // With no event before the deadline, the result is the job's time-out status, and the
            // records written so far are named.
            const int status = job.timedOut();
            say(QStringLiteral("Записано: %1.").arg(WrittenText(write)));
            return status;
        }
        // Only Main events drive the write; every other kind is passed over.
        if (e->kind == SessionEvent::Kind::Main) write.onMainNotify(e->code, e->lParam);
    }
    say(write.resultText());
    // A Failed stage gives kExitModuleError; otherwise the read-back decides between kExitOk and
    // kExitVerifyMismatch.
    if (write.stage() == SelectiveStage::Failed) return kExitModuleError;
    return write.succeeded() ? kExitOk : kExitVerifyMismatch;
}

}  // namespace rkv::cli
