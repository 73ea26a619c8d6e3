// rkv210-cli flash: the firmware update the firmware page runs (optionally
// keeping the configuration), its progress on the run's reporter, and the
// version read back once the module has restarted.
#include <QCryptographicHash>
#include <QFile>
#include <utility>
#include <vector>

#include "cli/command_steps.h"
#include "cli/interrupt.h"
#include "model/module_identity.h"
#include "operations/config_history.h"
#include "operations/update_flow.h"

namespace rkv::cli {

namespace {

using Clock = ModuleJob::Clock;

// Keeps the messages an update shows until the tool prints them.
class HeldPrompts final : public UserPrompts {
public:
    PromptAnswer message(const QString& text, PromptIcon, PromptButtons buttons) override {
        texts_.push_back(text);
        return buttons == PromptButtons::Ok ? PromptAnswer::Ok : PromptAnswer::Cancel;
    }
    std::optional<QString> chooseFile(const FileDialogRequest&) override { return std::nullopt; }
    std::vector<QString> take() { return std::exchange(texts_, {}); }

private:
    std::vector<QString> texts_;
};

QString VersionText(int major, int minor) { return QStringLiteral("%1.%2").arg(major).arg(minor); }

// What an update stopped at `stage` leaves in the module.
QString LeftBy(UpdateStage stage) {
    switch (stage) {
    case UpdateStage::Idle:
    case UpdateStage::SavingConfiguration:
        return QStringLiteral("Модуль не изменён.");
    case UpdateStage::Erasing:
    case UpdateStage::Writing:
        return QStringLiteral("ПО записано не полностью: модуль остался в загрузчике; повторите flash.");
    case UpdateStage::Finishing:
    case UpdateStage::WaitingForRestart:
        return QStringLiteral("ПО записано, модуль перезапускается.");
    case UpdateStage::Restoring:
        return QStringLiteral("ПО обновлено, конфигурация не записана обратно.");
    }
    return QString();
}

// One update driven by the session's events until it ends.
class FlashRun {
public:
    FlashRun(ModuleJob& job, UpdateFlow& update) : job_(job), update_(update) {
        // The worker prints its messages at once, from its own thread: a new
        // status goes out before the request whose message may follow it.
        update_.setBeforeRequest([this] {
            if (update_.display().status != shownStatus_) show();
        });
    }
    ~FlashRun() { update_.setBeforeRequest({}); }
    FlashRun(const FlashRun&) = delete;
    FlashRun& operator=(const FlashRun&) = delete;

    // The update's events until it has ended; kExitOk when nothing went
    // wrong on the tool's side.
    int drive() {
        show();
        auto until = job_.deadline();
        while (update_.running()) {
            const std::optional<SessionEvent> e = job_.nextEvent(until);
            if (!e) {
                job_.setModuleState(LeftBy(update_.stage()));
                return job_.timedOut();
            }
            if (e->kind == SessionEvent::Kind::Page) {
                if (const std::optional<int> st = onPage(*e, until)) return *st;
            } else if (e->kind == SessionEvent::Kind::Main) {
                // The update decides which link errors end it: while the
                // module restarts it is away for a while, and a broken-off
                // restore is begun again.
                update_.onMainNotify(e->code, e->lParam);
                if (e->code == USB_Error && update_.outcome() == UpdateOutcome::Failed) return job_.linkFailed(e->lParam);
            }
        }
        return kExitOk;
    }

private:
    // A page event; a status when it ends the update.
    std::optional<int> onPage(const SessionEvent& e, Clock::time_point& until) {
        if (e.code == USB_EraseFlash && e.lParam == 1) writingSince_ = Clock::now();
        const UpdateStage stageBefore = update_.stage();
        const int progressBefore = update_.display().progress;
        update_.onPageNotify(e.code, e.lParam);
        if (update_.outcome() == UpdateOutcome::Failed) {
            // A step the module did not acknowledge; else the image does
            // not fit the module, which the update has said.
            return e.lParam == 0 ? job_.linkFailed(e.code) : kExitOk;
        }
        if (update_.stage() != stageBefore || update_.display().progress != progressBefore) {
            until = job_.deadline();
            show();
        }
        return std::nullopt;
    }

    void show() {
        const UpdateDisplay& d = update_.display();
        shownStatus_ = d.status;
        if (update_.stage() == UpdateStage::Writing || update_.stage() == UpdateStage::Erasing)
            job_.setProgress(QStringLiteral("блок %1 из %2").arg(d.progress).arg(d.progressMax));
        UpdateProgress p;
        p.blocksDone = d.progress;
        p.blockCount = d.progressMax;
        if (writingSince_ != Clock::time_point{})
            p.secondsWriting = std::chrono::duration<double>(Clock::now() - writingSince_).count();
        job_.context().reporter.progress(job_.slot(), d.status, p);
    }

    ModuleJob& job_;
    UpdateFlow& update_;
    Clock::time_point writingSince_{};
    QString shownStatus_;  // the status show() last handed to the reporter
};

// The module, restarted into its new firmware, has been read anew (the
// write-back of --restore waited for that already): the version it reports
// is the one later steps and the result see.
int ReadVersionBack(ModuleJob& job, const QString& imageVersion, bool restored) {
    DeviceModel& m = job.model();
    if (!restored) {
        m.PollNotifyAfterRestart = 1;
        job.setProgress(QStringLiteral("ожидание перезапуска модуля"));
        if (const int st = job.waitPage(USB_PollAfterRestart); st != kExitOk) return st;
    }
    const QString running = FirmwareText(m.avsnc);
    if (running != imageVersion)
        job.say(QStringLiteral("Модуль после обновления сообщает версию ПО %1 (в файле %2).").arg(running, imageVersion));
    return kExitOk;
}

// The SHA-256 of a file's bytes in hexadecimal; empty when it cannot be read.
QString FileSha256(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f)) return QString();
    return QString::fromLatin1(hash.result().toHex());
}

}  // namespace

QString ImageRefusal(const QString& file, const QString& cause, ImageProblem problem) {
    if (problem == ImageProblem::NoBuffer) return cause;
    return QStringLiteral("%1: %2\n%3").arg(file, cause, QString::fromUtf8(kImageFormatMessage));
}

int FlashStep(ModuleJob& job, const Step& step, StepResult& s) {
    DeviceModel& m = job.model();
    s.file = step.file;
    FirmwareImage image;
    if (!image.readFile(step.file, m.SoftwareCode.load())) {
        job.say(ImageRefusal(step.file, ImageProblemText(image, m.SoftwareCode.load()), image.problem()));
        return kExitBadFile;
    }
    job.say(image.modelText() + QStringLiteral(", ") + image.versionText());
    s.imageSha256 = FileSha256(step.file);
    const QString imageVersion = VersionText(image.header()[10], image.header()[11]);
    if (step.skipSame && FirmwareText(m.avsnc) == imageVersion) {
        job.say(QStringLiteral("Версия ПО модуля уже %1: обновление не нужно.").arg(imageVersion));
        s.skipped = true;
        return kExitOk;
    }
    // The write-back after the update keeps the module's configuration in
    // the history first, as restore does.
    std::unique_ptr<HistoryRecorder> history;
    if (step.restore) history = job.recordHistory();
    // The update's own messages are held and printed after what the tool
    // has to say about the cause.
    HeldPrompts held;
    UpdateFlow update(m, held, image);
    const UpdateStart started = update.start(step.restore);
    for (const QString& text : held.take()) job.say(text);
    if (started == UpdateStart::NoImage) return kExitBadFile;
    if (started == UpdateStart::OldFirmware) return kExitModuleError;
    const int result = FlashRun(job, update).drive();
    const bool done = result == kExitOk && update.outcome() == UpdateOutcome::Done;
    // The final status ("Обновление завершено") once, whether the progress
    // lines printed it already or not.
    job.context().reporter.finishProgress(job.slot(), done ? update.display().status : QString());
    const std::vector<QString> messages = held.take();
    for (const QString& text : messages) job.say(text);
    if (done) return ReadVersionBack(job, imageVersion, step.restore);
    if (result == kExitInterrupted) return result;
    // Ended by the tool (no answer in time): the update said nothing.
    if (messages.empty()) job.say(QString::fromUtf8(kMsgUpdateFailed));
    return result == kExitOk ? kExitModuleError : result;
}

}  // namespace rkv::cli
