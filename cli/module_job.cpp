/*
 * Runs one module's part of a command-line run. The constructor builds a ModuleSession on a
 * simulated or real transport and routes its worker messages to printWorkerMessage. run() then
 * connects, passes the shared UnitsGate, runs the chain of steps found in the command table, and
 * records identity and CRC before and after the chain. Steps use the waits built on nextEvent,
 * which poll the session in 50 ms slices against a deadline and turn a timeout, a link error or an
 * interrupt into an exit status with a message. The last message is kept under a lock because the
 * exchange thread and the job's thread both call say.
 */
#include "cli/module_job.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSysInfo>

#include "app/config_file.h"
#include "cli/command_table.h"
#include "cli/device_path.h"
#include "cli/interrupt.h"
#include "cli/output_check.h"
#include "model/module_identity.h"
#include "operations/config_history.h"

namespace rkv::cli {

namespace {

using namespace std::chrono_literals;

const QString kNoModuleMessage = QStringLiteral("Модуль VELTRO-208 не найден.");

// Elapsed time since `since` in fractional seconds, used for the durations of the connection and
// of each step.
double Seconds(ModuleJob::Clock::time_point since) {
    return std::chrono::duration<double>(ModuleJob::Clock::now() - since).count();
}

// Inserts "-suffix" before the last extension: "out/map.csv" with "2405017" gives
// "out/map-2405017.csv", "map.tar.gz" gives "map.tar-2405017.gz", and "map" gives "map-2405017".
QString WithSuffix(const QString& file, const QString& suffix) {
    const QFileInfo info(file);
    // QFileInfo reports "." as the path of a bare name, so "map.csv" gets no prefix while
    // "./map.csv" keeps its "./".
    const QString dir = info.path() == QLatin1String(".") && !file.startsWith(QLatin1String("./"))
                            ? QString()
                            : info.path() + QLatin1Char('/');
    const QString ext = info.suffix();
    const QString base = ext.isEmpty() ? info.fileName() : info.completeBaseName();
    return dir + base + QLatin1Char('-') + suffix + (ext.isEmpty() ? QString() : QLatin1Char('.') + ext);
}

}  // namespace

// The lock makes the lookup and the insert one step, so two modules' threads never both get the
// same name. When the serial name is already taken, for example by two units with an empty serial,
// the device's name is appended as well, as in "map-2405017-<device>.csv".
QString NameClaims::claim(const QString& file, const QString& serial, const QString& devicePath) {
    std::lock_guard<std::mutex> lock(mutex_);
    QString name = WithSuffix(file, serial);
    if (taken_.count(name) != 0) {
        const QString device = DeviceNameForFile(devicePath);
        name = WithSuffix(file, serial + QLatin1Char('-') + device);
    }
    taken_.insert(name);
    return name;
}

// session_ is declared last, so o_ is already set when its initializer reads o_.simulate.
ModuleJob::ModuleJob(RunContext& run, const ModuleEntry& entry, int slot, std::optional<int> serialNumber,
                     QString plannedSerial, bool reserved)
    : run_(run), o_(run.o), entry_(entry), slot_(slot), serialNumber_(serialNumber),
      plannedSerial_(std::move(plannedSerial)), reserved_(reserved),
      session_(o_.simulate ? std::unique_ptr<HidTransport>(new SimulationTransport) : run.source.transportFor(entry),
               o_.simulate, run.settings.tick, [this](const QString& text) { printWorkerMessage(text); }) {}

ModuleResult ModuleJob::run() {
    ModuleResult r;
    r.device = entry_.path;
    r.vendorId = entry_.vendorId;
    r.productId = entry_.productId;
    r.plannedSerial = plannedSerial_;
    // Without a station given in the options, the machine's host name is used.
    r.station = o_.station.isEmpty() ? QSysInfo::machineHostName() : o_.station;
    r.operatorName = o_.operatorName;
    r.startedAt = QDateTime::currentDateTimeUtc();
    const auto started = Clock::now();
    if (!session_.start()) {
        say(QStringLiteral("Не удалось запустить поток обмена с модулем."));
        r.status = kExitModuleError;
    } else {
        r.status = connect();
    }
    if (r.status != kExitOk) {
        // An unconnected module still passes the gate, with no serial. This brings the gate's
        // count to zero so that the other modules waiting in UnitsGate::pass are let on.
        run_.gate.pass(QString());
        // The connection counts as a step of its own in the log.
        StepResult connection;
        connection.command = QStringLiteral("connect");
        connection.status = r.status;
        connection.seconds = Seconds(started);
        connection.error = stepError();
        r.steps.push_back(connection);
        r.error = stepError();
        // A stop during connect is logged with the progress reached.
        if (interrupted_) r.interrupted = Interruption{QStringLiteral("connect"), progress_};
    } else {
        describe(r, true);
        // When the units table lacks a connected module's serial, no step of this module runs and
        // its status is kExitUsage.
        if (const std::optional<QString> stop = run_.gate.pass(r.serialBefore)) {
            say(*stop);
            r.status = kExitUsage;
            r.error = *stop;
        } else {
            r.status = runChain(r);
        }
        // This runs even after a failed chain, so the "after" fields hold what the module has at
        // the end.
        describe(r, false);
    }
    session_.stop();
    r.finishedAt = QDateTime::currentDateTimeUtc();
    // A number reserved for this unit that it did not get goes back.
    if (reserved_ && !serialGiven_) run_.log.release(plannedSerial_);
    return r;
}

// Each step starts with the last message, cause and progress cleared, so its error holds only its
// own messages. The first non-OK status ends the chain.
int ModuleJob::runChain(ModuleResult& r) {
    for (const Step& step : o_.steps) {
        StepResult s;
        s.command = step.command;
        setLastMessage(QString());
        cause_.clear();
        progress_.clear();
        const auto stepStarted = Clock::now();
        // No step is begun once the operator has asked to stop.
        s.status = InterruptRequested() ? interruptedBefore(step) : runStep(step, s);
        s.seconds = Seconds(stepStarted);
        if (s.status != kExitOk) s.error = stepError();
        // Only a successful "serial" step sets serialGiven_; run() uses it to decide whether the
        // reserved number is released.
        if (s.status == kExitOk && step.command == QLatin1String("serial")) serialGiven_ = true;
        r.steps.push_back(s);
        if (s.status != kExitOk) {
            r.error = s.error;
            if (interrupted_) r.interrupted = Interruption{step.command, progress_};
            // The skipped-steps note is said only when steps remain and the stop was not an
            // interrupt, whose own message already names the step.
            if (&step != &o_.steps.back() && !interrupted_)
                say(QStringLiteral("Следующие шаги для этого модуля не выполняются."));
            return s.status;
        }
    }
    return kExitOk;
}

// stepName_ is set before the step so that timeouts and link errors name it; a command missing
// from the table, or having no step function, gives kExitUsage.
int ModuleJob::runStep(const Step& step, StepResult& s) {
    stepName_ = step.command;
    moduleState_.clear();
    const CommandSpec* command = FindCommand(step.command);
    if (command == nullptr || command->step == nullptr) {
        say(QStringLiteral("Неизвестная команда: %1").arg(step.command));
        return kExitUsage;
    }
    return command->step(*this, step, s);
}

// Identity, firmware and configuration CRC, before or after the chain.
void ModuleJob::describe(ModuleResult& r, bool before) {
    DeviceModel& m = session_.model();
    AvsncBlock avsnc;
    {
        // The exchange thread writes avsnc, so it is copied under the model's ExchangeLock.
        std::lock_guard<std::mutex> lock(m.ExchangeLock);
        avsnc = m.avsnc;
    }
    const uint32_t crc = BuildConfigFileImage(m).crc;
    if (before) {
        r.identified = true;
        r.model = ModelName(m.SoftwareCode.load());
        // Four hex digits, for example "0x0A1F".
        r.softwareCode = QString::asprintf("0x%04X", m.SoftwareCode.load());
        r.serialBefore = SerialText(avsnc);
        r.firmwareBefore = FirmwareText(avsnc);
        r.configCrcBefore = crc;
    } else {
        r.serialAfter = SerialText(avsnc);
        // Read back after an update: the firmware the module runs now.
        r.firmwareAfter = FirmwareText(avsnc);
        r.configCrcAfter = crc;
    }
}

// Trailing line ends are cut only from the kept message; the reporter receives the text unchanged.
void ModuleJob::say(const QString& text) {
    QString t = text;
    while (t.endsWith(QLatin1Char('\n'))) t.chop(1);
    setLastMessage(t);
    run_.reporter.message(slot_, text);
}

QString ModuleJob::lastMessage() const {
    std::lock_guard<std::mutex> lock(messageLock_);
    return lastMessage_;
}

void ModuleJob::setLastMessage(const QString& text) {
    std::lock_guard<std::mutex> lock(messageLock_);
    lastMessage_ = text;
}

// Called on the exchange thread through the session's callback.
void ModuleJob::printWorkerMessage(const QString& text) {
    // The offer of simulation mode is a question for the window's user;
    // here the missing module is reported instead.
    if (text == QString::fromUtf8(kMsgOfferSimulation)) return;
    say(text);
}

// Each wait gets the full timeout counted from its own start.
ModuleJob::Clock::time_point ModuleJob::deadline() const {
    return Clock::now() + std::chrono::seconds(o_.timeoutSeconds);
}

// Only the first cause of a step is kept, taken from the message just said.
void ModuleJob::fail(const QString& text) {
    say(text);
    if (cause_.isEmpty()) cause_ = lastMessage();
}

// The error of a failed step: the cause, then the last message when it says
// more (the window's own, such as "Ошибка при загрузке файла!").
QString ModuleJob::stepError() const {
    const QString last = lastMessage();
    if (cause_.isEmpty() || last == cause_) return cause_.isEmpty() ? last : cause_;
    return cause_ + QLatin1Char('\n') + last;
}

// Where the step stood, for a cause and an interruption ("блок 12 из 4096").
QString ModuleJob::whereText() const {
    return progress_.isEmpty() ? QString() : QStringLiteral(", %1").arg(progress_);
}

// nextEvent returns nothing both at the deadline and on an interrupt; interrupted_ tells the two
// apart.
int ModuleJob::timedOut() {
    if (interrupted_) return interruptedNow();
    fail(QStringLiteral("Модуль не ответил за %1 с (шаг %2%3).").arg(o_.timeoutSeconds).arg(stepName_, whereText()));
    return kExitModuleError;
}

// The USB command's name, or its number when it has none.
int ModuleJob::linkFailed(int command) {
    const char* name = UsbCommandName(command);
    fail(QStringLiteral("Ошибка обмена с модулем: %1. Шаг %2%3.")
             .arg(name ? QString::fromUtf8(name) : QString::number(command), stepName_, whereText()));
    return kExitModuleError;
}

// The operator asked to stop while the step ran: the exchange under way has
// ended (the worker stops after it); `moduleState_` says what the module is
// left with.
int ModuleJob::interruptedNow() {
    interrupted_ = true;
    QString text = QStringLiteral("Прервано: шаг %1%2.").arg(stepName_, whereText());
    if (!moduleState_.isEmpty()) text += QLatin1Char(' ') + moduleState_;
    fail(text);
    return kExitInterrupted;
}

// The progress "шаг не начат" makes the message say that the step never began.
int ModuleJob::interruptedBefore(const Step& step) {
    stepName_ = step.command;
    progress_ = QStringLiteral("шаг не начат");
    moduleState_.clear();
    return interruptedNow();
}

// The wait is cut into short slices so that an interrupt is seen soon.
std::optional<SessionEvent> ModuleJob::nextEvent(Clock::time_point until) {
    for (;;) {
        if (InterruptRequested()) {
            interrupted_ = true;
            return std::nullopt;
        }
        const auto now = Clock::now();
        if (now >= until) return std::nullopt;
        if (std::optional<SessionEvent> e = session_.next(std::min(until, now + 50ms))) return e;
    }
}

// Until the module is identified and every record has been read.
int ModuleJob::connect() {
    const auto until = deadline();
    for (;;) {
        const std::optional<SessionEvent> e = nextEvent(until);
        if (!e) return timedOut();
        if (e->kind == SessionEvent::Kind::Message) {
            const int status = WorkerMessageStatus(e->text);
            if (status == kExitNoModule) say(kNoModuleMessage);
            if (status != kExitOk) return status;
        } else if (e->kind == SessionEvent::Kind::Main && e->code == USB_Error) {
            return linkFailed(e->lParam);
        } else if (e->kind == SessionEvent::Kind::Page && e->code == USB_PollBeforeUpdate) {
            return kExitOk;
        }
    }
}

// Events other than a link error or the awaited page are skipped.
int ModuleJob::waitPage(int code) {
    const auto until = deadline();
    for (;;) {
        const std::optional<SessionEvent> e = nextEvent(until);
        if (!e) return timedOut();
        if (e->kind == SessionEvent::Kind::Main && e->code == USB_Error) return linkFailed(e->lParam);
        if (e->kind == SessionEvent::Kind::Page && e->code == code) return kExitOk;
    }
}

// Only main events `code` with lParam 1 are counted: with count 3, the third such event ends the
// wait.
int ModuleJob::waitMain(int code, int count) {
    const auto until = deadline();
    for (;;) {
        const std::optional<SessionEvent> e = nextEvent(until);
        if (!e) return timedOut();
        if (e->kind == SessionEvent::Kind::Main && e->code == USB_Error) return linkFailed(e->lParam);
        if (e->kind == SessionEvent::Kind::Main && e->code == code && e->lParam == 1 && --count == 0) return kExitOk;
    }
}

// A nonzero error kept by the console means some output was lost.
int ModuleJob::stdoutFailed() {
    const int error = run_.console.outError();
    if (error == 0) return kExitOk;
    fail(QStringLiteral("Ошибка записи в стандартный вывод: %1.").arg(StreamErrorText(error)));
    return kExitBadFile;
}

// Without --all, or for "-", the file is used as given; otherwise a name carrying the serial read
// from the module is claimed.
QString ModuleJob::targetFile(const Step& step) {
    if (!o_.all || IsStdStream(step.file)) return step.file;
    return run_.names.claim(step.file, SerialText(session_.model().avsnc), entry_.path);
}

// Every module's job passes once, connected or not, so the last to arrive
// lets all of them on.
std::optional<QString> UnitsGate::pass(const QString& serial) {
    if (!named_.units) return std::nullopt;
    std::unique_lock<std::mutex> lock(mutex_);
    if (!serial.isEmpty() && !named_.skipMissing && named_.units->find(serial) == nullptr) missing_ << serial;
    if (--waiting_ == 0) all_.notify_all();
    all_.wait(lock, [this] { return waiting_ == 0; });
    if (missing_.isEmpty()) return std::nullopt;
    if (missing_.contains(serial)) return MissingUnitMessage(named_.units->name, serial);
    return QStringLiteral("Модуль не записан: в таблице %1 нет строки модуля с серийным номером %2.")
        .arg(named_.units->name, missing_.join(QStringLiteral(", ")));
}

// A history that cannot be kept is said once and the write goes on.
std::unique_ptr<HistoryRecorder> ModuleJob::recordHistory() {
    if (run_.settings.historyRoot.isEmpty()) return nullptr;
    return std::make_unique<HistoryRecorder>(session_.model(), run_.settings.historyRoot,
                                             [this](const QString& text) { say(text); });
}

}  // namespace rkv::cli
