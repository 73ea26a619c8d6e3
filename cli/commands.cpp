// The commands of rkv210-cli, each run per module on its own thread with its
// own exchange worker.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "app/config_file.h"
#include "operations/config_history.h"
#include "app/file_errors.h"
#include "app/parameter_map.h"
#include "cli/module_log.h"
#include "cli/reporter.h"
#include "cli/cli.h"
#include "cli/device_path.h"
#include "cli/diff_command.h"
#include "cli/file_checks.h"
#include "cli/interrupt.h"
#include "cli/history_command.h"
#include "cli/monitor.h"
#include "cli/netcheck_command.h"
#include "cli/options.h"
#include "cli/output_check.h"
#include "cli/report.h"
#include "cli/serial_plan.h"
#include "cli/session.h"
#include "operations/firmware_image.h"
#include "rules/stend_rules.h"
#include "operations/update_flow.h"

namespace rkv::cli {

namespace {

using Clock = std::chrono::steady_clock;

// The file name that stands for standard output (backup, map) or standard
// input (restore).
bool IsStdStream(const QString& file) { return file == QLatin1String("-"); }
const QString kStdInName = QStringLiteral("стандартный ввод");
using namespace std::chrono_literals;

const QString kNoModuleMessage = QStringLiteral("Модуль VELTRO-208 не найден.");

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

// Claims output file names for a run over several modules.
class NameClaims {
public:
    // `file` with "-<serial>" before its extension; when another module of
    // the run has taken that name, the device's own name is added too.
    QString claim(const QString& file, const QString& serial, const QString& devicePath) {
        std::lock_guard<std::mutex> lock(mutex_);
        QString name = withSuffix(file, serial);
        if (taken_.count(name) != 0) {
            const QString device = DeviceNameForFile(devicePath);
            name = withSuffix(file, serial + QLatin1Char('-') + device);
        }
        taken_.insert(name);
        return name;
    }

private:
    static QString withSuffix(const QString& file, const QString& suffix) {
        const QFileInfo info(file);
        const QString dir = info.path() == QLatin1String(".") && !file.startsWith(QLatin1String("./"))
                                ? QString()
                                : info.path() + QLatin1Char('/');
        const QString ext = info.suffix();
        const QString base = ext.isEmpty() ? info.fileName() : info.completeBaseName();
        return dir + base + QLatin1Char('-') + suffix + (ext.isEmpty() ? QString() : QLatin1Char('.') + ext);
    }
    std::mutex mutex_;
    std::set<QString> taken_;
};

// The records a write-all sends, in its order, as the module should hold them.
struct WrittenRecords {
    char comment[sizeof(AvsncBlock::comment)];
    EthernetBlock ethernet;
    AppointmentsBlock appointments;
    TInsBlock tIns;
    AInsBlock aIns;
    SntpBlock sntp;
    WdrBlock wdr;
};

WrittenRecords TakeWritten(const AvsncBlock& avsnc, const EthernetBlock& ethernet,
                           const AppointmentsBlock& appointments, const CalibrateBlock& calibrate,
                           const SntpBlock& sntp, const WdrBlock& wdr) {
    WrittenRecords w;
    std::memcpy(w.comment, avsnc.comment, sizeof w.comment);
    w.ethernet = ethernet;
    w.appointments = appointments;
    w.tIns = calibrate.tIns;
    w.aIns = calibrate.aIns;
    w.sntp = sntp;
    w.wdr = wdr;
    return w;
}

// The names of the records that differ.
QStringList Differences(const WrittenRecords& sent, const WrittenRecords& held) {
    QStringList names;
    auto check = [&](const void* a, const void* b, size_t size, const char* name) {
        if (std::memcmp(a, b, size) != 0) names << QString::fromUtf8(name);
    };
    check(sent.comment, held.comment, sizeof sent.comment, "комментарий");
    check(&sent.ethernet, &held.ethernet, sizeof sent.ethernet, "Ethernet");
    check(&sent.appointments, &held.appointments, sizeof sent.appointments, "описания каналов");
    check(&sent.tIns, &held.tIns, sizeof sent.tIns, "входы T1-T4");
    check(&sent.aIns, &held.aIns, sizeof sent.aIns, "входы AI1-AI6");
    check(&sent.sntp, &held.sntp, sizeof sent.sntp, "часы (SNTP)");
    check(&sent.wdr, &held.wdr, sizeof sent.wdr, "выходы (WDR)");
    return names;
}

// The image file named with the cause, then the firmware page's message.
QString ImageRefusal(const QString& file, const QString& cause, ImageProblem problem) {
    if (problem == ImageProblem::NoBuffer) return cause;
    return QStringLiteral("%1: %2\n%3").arg(file, cause, QString::fromUtf8(kImageFormatMessage));
}

uint32_t ConfigurationCrc(const DeviceModel& model) { return BuildConfigFileImage(model).crc; }

QString VersionText(int major, int minor) { return QStringLiteral("%1.%2").arg(major).arg(minor); }

// What every module's worker shares in a run.
struct RunContext {
    const CliOptions& o;
    ModuleSource& source;
    Console& console;
    Reporter& reporter;
    const RunSettings& settings;
    NameClaims& names;
    const QByteArray& input;  // standard input, for restore from "-"
    ModuleLog& log;
};

// One module: connects, then runs the steps of the chain in order; the first
// step that fails ends this module's chain.
class Job {
public:
    Job(RunContext& run, const ModuleEntry& entry, int slot, std::optional<int> serialNumber, QString plannedSerial,
        bool reserved)
        : run_(run), o_(run.o), entry_(entry), slot_(slot), serialNumber_(serialNumber),
          plannedSerial_(std::move(plannedSerial)), reserved_(reserved),
          session_(o_.simulate ? std::unique_ptr<HidTransport>(new SimulationTransport)
                               : run.source.transportFor(entry),
                   o_.simulate, run.settings.tick, [this](const QString& text) { printWorkerMessage(text); }) {}

    ModuleResult run() {
        ModuleResult r;
        r.device = entry_.path;
        r.vendorId = entry_.vendorId;
        r.productId = entry_.productId;
        r.plannedSerial = plannedSerial_;
        const auto started = Clock::now();
        if (!session_.start()) {
            say(QStringLiteral("Не удалось запустить поток обмена с модулем."));
            r.status = kExitModuleError;
        } else {
            r.status = connect();
        }
        if (r.status != kExitOk) {
            // The connection counts as a step of its own in the log.
            r.steps.push_back({QStringLiteral("connect"), QString(), r.status, false, Seconds(started), stepError()});
            r.error = stepError();
            if (interrupted_) r.interrupted = Interruption{QStringLiteral("connect"), progress_};
        } else {
            describe(r, true);
            for (const Step& step : o_.steps) {
                StepResult s;
                s.command = step.command;
                lastMessage_.clear();
                cause_.clear();
                progress_.clear();
                const auto stepStarted = Clock::now();
                // No step is begun once the operator has asked to stop.
                s.status = InterruptRequested() ? interruptedBefore(step) : runStep(step, s, r);
                s.seconds = Seconds(stepStarted);
                if (s.status != kExitOk) s.error = stepError();
                if (s.status == kExitOk && step.command == QLatin1String("serial")) serialGiven_ = true;
                r.steps.push_back(s);
                if (s.status != kExitOk) {
                    r.status = s.status;
                    r.error = s.error;
                    if (interrupted_) r.interrupted = Interruption{step.command, progress_};
                    if (&step != &o_.steps.back() && !interrupted_)
                        say(QStringLiteral("Следующие шаги для этого модуля не выполняются."));
                    break;
                }
            }
            describe(r, false);
        }
        session_.stop();
        // A number reserved for this unit that it did not get goes back.
        if (reserved_ && !serialGiven_) run_.log.release(plannedSerial_);
        return r;
    }

private:
    static double Seconds(Clock::time_point since) {
        return std::chrono::duration<double>(Clock::now() - since).count();
    }

    // Identity, firmware and configuration CRC, before or after the chain.
    void describe(ModuleResult& r, bool before) {
        DeviceModel& m = session_.model();
        AvsncBlock avsnc;
        {
            std::lock_guard<std::mutex> lock(m.ExchangeLock);
            avsnc = m.avsnc;
        }
        const uint32_t crc = ConfigurationCrc(m);
        if (before) {
            r.identified = true;
            r.model = ModelName(m.SoftwareCode.load());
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

    int runStep(const Step& step, StepResult& s, ModuleResult& r) {
        const QString& c = step.command;
        stepName_ = c;
        moduleState_.clear();
        if (c == QLatin1String("list")) {
            r.text = ListLine(entry_.path, entry_.vendorId, entry_.productId, session_.model());
            return kExitOk;
        }
        if (c == QLatin1String("status")) {
            r.state = StatusJson(entry_.path, session_.model());
            r.text = StatusTable(entry_.path, session_.model());
            return kExitOk;
        }
        if (c == QLatin1String("backup")) return backup(step, s);
        if (c == QLatin1String("map")) return map(step, s);
        if (c == QLatin1String("restore")) return restore(step, s);
        if (c == QLatin1String("flash")) return flash(step, s);
        if (c == QLatin1String("set-clock")) return setClock();
        if (c == QLatin1String("netcheck"))
            return RunNetcheckStep(session_.model(), o_, r, [this](const QString& text) { say(text); });
        if (c == QLatin1String("serial")) return writeSerial(step);
        if (c == QLatin1String("history")) {
            const QString& root = run_.settings.historyRoot;
            if (root.isEmpty()) {
                say(QStringLiteral("История конфигураций не ведётся."));
                r.history = QJsonArray();
                return kExitOk;
            }
            const HistoryListing listing = ListHistory(root, SerialText(session_.model().avsnc));
            r.text += listing.text;
            r.history = listing.entries;
            return kExitOk;
        }
        if (c == QLatin1String("diff")) {
            s.file = step.file;
            DiffOutput out;
            const int status = ModuleDiff(session_, step, o_, run_.input, out, [this](const QString& text) { say(text); });
            r.text += out.text;
            r.rows.insert(r.rows.end(), out.rows.begin(), out.rows.end());
            // A module that differs tells the count as its result's error,
            // without a second line beside the table.
            if (status == kExitDifferent) lastMessage_ = out.count;
            return status;
        }
        say(QStringLiteral("Неизвестная команда: %1").arg(c));
        return kExitUsage;
    }

    void say(const QString& text) {
        QString t = text;
        while (t.endsWith(QLatin1Char('\n'))) t.chop(1);
        lastMessage_ = t;
        run_.reporter.message(slot_, text);
    }

    void printWorkerMessage(const QString& text) {
        // The offer of simulation mode is a question for the window's user;
        // here the missing module is reported instead.
        if (text == QString::fromUtf8(kMsgOfferSimulation)) return;
        say(text);
    }

    Clock::time_point deadline() const { return Clock::now() + std::chrono::seconds(o_.timeoutSeconds); }

    // The cause of a failed step, said and kept first for its error.
    void fail(const QString& text) {
        say(text);
        if (cause_.isEmpty()) cause_ = lastMessage_;
    }

    // The error of a failed step: the cause, then the last message when it
    // says more (the window's own, such as "Ошибка при загрузке файла!").
    QString stepError() const {
        if (cause_.isEmpty() || lastMessage_ == cause_) return cause_.isEmpty() ? lastMessage_ : cause_;
        return cause_ + QLatin1Char('\n') + lastMessage_;
    }

    // Where the step stood, for a cause and an interruption ("блок 12 из 4096").
    QString whereText() const {
        return progress_.isEmpty() ? QString() : QStringLiteral(", %1").arg(progress_);
    }

    int timedOut() {
        if (interrupted_) return interruptedNow();
        fail(QStringLiteral("Модуль не ответил за %1 с (шаг %2%3).").arg(o_.timeoutSeconds).arg(stepName_, whereText()));
        return kExitModuleError;
    }

    int linkFailed(int command) {
        const char* name = UsbCommandName(command);
        fail(QStringLiteral("Ошибка обмена с модулем: %1. Шаг %2%3.")
                 .arg(name ? QString::fromUtf8(name) : QString::number(command), stepName_, whereText()));
        return kExitModuleError;
    }

    // The operator asked to stop while the step ran: the exchange under way
    // has ended (the worker stops after it); `state_` says what the module
    // is left with.
    int interruptedNow() {
        interrupted_ = true;
        QString text = QStringLiteral("Прервано: шаг %1%2.").arg(stepName_, whereText());
        if (!moduleState_.isEmpty()) text += QLatin1Char(' ') + moduleState_;
        fail(text);
        return kExitInterrupted;
    }

    int interruptedBefore(const Step& step) {
        stepName_ = step.command;
        progress_ = QStringLiteral("шаг не начат");
        moduleState_.clear();
        return interruptedNow();
    }

    // The next event before `until`; nothing when the time is up or the
    // operator asked to stop (`interrupted_` set). The wait is cut into short
    // slices so that an interrupt is seen soon.
    std::optional<SessionEvent> nextEvent(Clock::time_point until) {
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
    int connect() {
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

    // Waits for a page event `code`; a link error or the deadline ends the wait.
    int waitPage(int code) {
        const auto until = deadline();
        for (;;) {
            const std::optional<SessionEvent> e = nextEvent(until);
            if (!e) return timedOut();
            if (e->kind == SessionEvent::Kind::Main && e->code == USB_Error) return linkFailed(e->lParam);
            if (e->kind == SessionEvent::Kind::Page && e->code == code) return kExitOk;
        }
    }

    // Waits for the `count`-th main event `code` with data (phase 1).
    int waitMain(int code, int count = 1) {
        const auto until = deadline();
        for (;;) {
            const std::optional<SessionEvent> e = nextEvent(until);
            if (!e) return timedOut();
            if (e->kind == SessionEvent::Kind::Main && e->code == USB_Error) return linkFailed(e->lParam);
            if (e->kind == SessionEvent::Kind::Main && e->code == code && e->lParam == 1 && --count == 0)
                return kExitOk;
        }
    }

    QString targetFile(const Step& step) {
        if (!o_.all || IsStdStream(step.file)) return step.file;
        return run_.names.claim(step.file, SerialText(session_.model().avsnc), entry_.path);
    }

    int backup(const Step& step, StepResult& s) {
        const QString path = targetFile(step);
        s.file = path;
        // A backup is of the whole module: its own network settings go into
        // the Ethernet section, as in the history. Only for the file: the
        // configuration's CRC in the result and the log stays that of the
        // records as read.
        DeviceModel& m = session_.model();
        EthernetBlock loaded;
        {
            std::lock_guard<std::mutex> lock(m.ExchangeLock);
            loaded = m.ConfigEthernet;
            m.ConfigEthernet = m.ethernet;
        }
        struct PutBack {
            DeviceModel& m;
            const EthernetBlock& loaded;
            ~PutBack() {
                std::lock_guard<std::mutex> lock(m.ExchangeLock);
                m.ConfigEthernet = loaded;
            }
        } putBack{m, loaded};
        if (IsStdStream(path)) {
            const ConfigFileImage image = BuildConfigFileImage(session_.model());
            run_.console.outBytes(QByteArray(reinterpret_cast<const char*>(&image), sizeof image));
            if (const int st = stdoutFailed(); st != kExitOk) return st;
            say(QStringLiteral("Конфигурация выведена на стандартный вывод."));
            return kExitOk;
        }
        if (!SaveConfiguration(session_.model(), session_, path)) return kExitBadFile;
        say(QStringLiteral("Конфигурация сохранена: %1").arg(path));
        return kExitOk;
    }

    // A file written to standard output that did not get there.
    int stdoutFailed() {
        const int error = run_.console.outError();
        if (error == 0) return kExitOk;
        fail(QStringLiteral("Ошибка записи в стандартный вывод: %1.").arg(StreamErrorText(error)));
        return kExitBadFile;
    }

    int map(const Step& step, StepResult& s) {
        const QString path = targetFile(step);
        s.file = path;
        if (IsStdStream(path)) {
            run_.console.outBytes(ParameterMapText(session_.model()));
            if (const int st = stdoutFailed(); st != kExitOk) return st;
            say(QStringLiteral("Карта параметров выведена на стандартный вывод."));
            return kExitOk;
        }
        auto failed = [&](const QString& reason) {
            say(FileErrorMessage(QStringLiteral("Ошибка при записи файла: %1").arg(path), reason));
            say(QStringLiteral("Карта параметров не записана: %1").arg(path));
            return kExitBadFile;
        };
        // A folder, a FIFO or a device at the target: refused before the
        // scratch folder is made beside it.
        if (const QString refused = RefusedTargetReason(path); !refused.isEmpty()) return failed(refused);
        // The temporary file goes into a folder of its own beside the target:
        // modules mapped in parallel do not share it, and the rename stays on
        // one file system.
        const QString folder = QFileInfo(path).absolutePath();
        errno = 0;
        QTemporaryDir scratch(folder + QStringLiteral("/.rkv210-map-XXXXXX"));
        const int scratchError = errno;
        if (!scratch.isValid())
            return failed(scratchError != 0 ? SystemErrorText(scratchError)
                                            : QStringLiteral("не удаётся создать временную папку"));
        if (!WriteParameterMap(session_.model(), session_, path, scratch.path(), MapMessages::NameTarget)) {
            say(QStringLiteral("Карта параметров не записана: %1").arg(path));
            return kExitBadFile;
        }
        say(QStringLiteral("Карта параметров записана: %1").arg(path));
        return kExitOk;
    }

    // The history's recorder for the writes of one step; none when the run
    // keeps no history. A history that cannot be kept is said once and the
    // write goes on.
    std::unique_ptr<HistoryRecorder> recordHistory() {
        if (run_.settings.historyRoot.isEmpty()) return nullptr;
        return std::make_unique<HistoryRecorder>(session_.model(), run_.settings.historyRoot,
                                                 [this](const QString& text) { say(text); });
    }

    int restore(const Step& step, StepResult& s) {
        DeviceModel& m = session_.model();
        s.file = step.file;
        // The module's configuration as read is kept before anything is written.
        const std::unique_ptr<HistoryRecorder> history = recordHistory();
        if (!o_.only.isEmpty())
            return RestoreOnly(session_, step, o_, run_.input, [this](const QString& text) { say(text); },
                               [this] { return timedOut(); });
        const bool loaded =
            IsStdStream(step.file)
                ? LoadConfigurationBytes(m, session_, kStdInName, reinterpret_cast<const uint8_t*>(run_.input.constData()),
                                         static_cast<size_t>(run_.input.size()))
                : LoadConfiguration(m, session_, step.file);
        if (!loaded) return kExitBadFile;
        warnOfOtherVariant(step.file);
        WrittenRecords sent;
        {
            std::lock_guard<std::mutex> lock(m.ExchangeLock);
            sent = TakeWritten(m.avsnc, m.ethernet, m.appointments, m.calibrate, m.sntp, m.wdr);
        }
        m.requestCommand(USB_WriteAll);
        if (const int st = waitMain(USB_WriteAll); st != kExitOk) return st;
        // Every record written is read back before the next complete poll.
        m.PollNotifyAfterRestore = 1;
        if (const int st = waitPage(USB_PollAfterRestore); st != kExitOk) return st;
        WrittenRecords held;
        {
            std::lock_guard<std::mutex> lock(m.ExchangeLock);
            const ExchangeBuffers& x = m.exchange;
            held = TakeWritten(x.avsnc, x.ethernet, x.appointments, x.calibrate, x.sntp, x.wdr);
        }
        const QStringList differ = Differences(sent, held);
        if (!differ.isEmpty()) {
            say(QStringLiteral("Проверка не пройдена: модуль хранит не то, что записано (%1).")
                    .arg(differ.join(QStringLiteral(", "))));
            return kExitVerifyMismatch;
        }
        say(QStringLiteral("Проверка пройдена: модуль хранит записанную конфигурацию."));
        return kExitOk;
    }

    // A file saved from a module on the other microcontroller is written
    // all the same (as the window does), with the warning diff gives.
    void warnOfOtherVariant(const QString& file) {
        QByteArray bytes;
        if (IsStdStream(file)) {
            bytes = run_.input;
        } else {
            QFile f(file);
            if (f.open(QIODevice::ReadOnly)) bytes = f.read(sizeof(ConfigFileImage) + 1);
        }
        if (const QString warning = OtherVariantWarning(bytes, session_.model().SoftwareCode.load()); !warning.isEmpty())
            say(warning);
    }

    // The module clock set to the PC's local time, as the settings page's
    // "Синхронизировать с ПК" does.
    int setClock() {
        DeviceModel& m = session_.model();
        const QDateTime now = QDateTime::currentDateTime();
        ClockSettingData clock{};
        clock.day = static_cast<uint8_t>(now.date().day());
        clock.month = static_cast<uint8_t>(now.date().month());
        clock.year = static_cast<uint16_t>(now.date().year());
        clock.second = static_cast<uint8_t>(now.time().second());
        clock.minute = static_cast<uint8_t>(now.time().minute());
        clock.hour = static_cast<uint16_t>(now.time().hour());
        {
            std::lock_guard<std::mutex> lock(m.ExchangeLock);
            m.ClockSetting = clock;
        }
        m.requestCommand(USB_SetClock);
        // The command posts nothing; the second status read after the
        // request comes after it (one may have been under way).
        if (const int st = waitMain(USB_ReadStatus, 2); st != kExitOk) return st;
        say(QStringLiteral("Часы модуля установлены: %1").arg(now.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))));
        return kExitOk;
    }

    // The serial number written as the calibration page writes it, with the
    // page's checks of the three parts; read back and compared.
    int writeSerial(const Step& step) {
        DeviceModel& m = session_.model();
        std::array<QString, 3> texts{step.values.value(0), step.values.value(1),
                                     serialNumber_ ? QString::number(*serialNumber_) : step.values.value(2)};
        AvsncBlock identity;
        {
            std::lock_guard<std::mutex> lock(m.ExchangeLock);
            identity = m.avsnc;
        }
        if (const std::optional<SerialPartFailure> failure = StoreSerialNumber(texts, identity)) {
            say(failure->message);
            return kExitUsage;
        }
        const QString serial = SerialText(identity);
        const QString current = SerialText(m.avsnc);
        // A number the log holds for another unit is given once only.
        if (run_.log.enabled() && !reserved_ && serial != current && run_.log.holds(serial) && !o_.force) {
            say(QStringLiteral("Серийный номер %1 уже записан в журнале для другого модуля (%2); "
                               "чтобы записать его всё равно, добавьте --force.")
                    .arg(serial, run_.log.fileFor(serial)));
            return kExitUsage;
        }
        {
            std::lock_guard<std::mutex> lock(m.ExchangeLock);
            m.avsnc.serialYear = identity.serialYear;
            m.avsnc.serialMonth = identity.serialMonth;
            m.avsnc.serialNumber = identity.serialNumber;
        }
        m.requestCommand(USB_WriteSerialNumber);
        if (const int st = waitMain(USB_WriteSerialNumber); st != kExitOk) return st;
        if (const int st = waitMain(USB_ReadAVSNC); st != kExitOk) return st;
        const QString held = SerialText(m.avsnc);
        if (held != serial) {
            say(QStringLiteral("Проверка не пройдена: модуль хранит серийный номер %1, записан %2.").arg(held, serial));
            return kExitVerifyMismatch;
        }
        say(QStringLiteral("Серийный номер записан: %1 (был %2)").arg(serial, current));
        return kExitOk;
    }

    int flash(const Step& step, StepResult& s) {
        DeviceModel& m = session_.model();
        s.file = step.file;
        FirmwareImage image;
        if (!image.readFile(step.file, m.SoftwareCode.load())) {
            say(ImageRefusal(step.file, ImageProblemText(image, m.SoftwareCode.load()), image.problem()));
            return kExitBadFile;
        }
        say(image.modelText() + QStringLiteral(", ") + image.versionText());
        const QString imageVersion = VersionText(image.header()[10], image.header()[11]);
        if (step.skipSame && FirmwareText(m.avsnc) == imageVersion) {
            say(QStringLiteral("Версия ПО модуля уже %1: обновление не нужно.").arg(imageVersion));
            s.skipped = true;
            return kExitOk;
        }
        // The update's own messages are held and printed after what the
        // tool has to say about the cause.
        // The write-back after the update keeps the module's configuration in
        // the history first, as restore does.
        std::unique_ptr<HistoryRecorder> history;
        if (step.restore) history = recordHistory();
        HeldPrompts held;
        UpdateFlow update(m, held, image);
        const UpdateStart started = update.start(step.restore);
        for (const QString& text : held.take()) say(text);
        if (started == UpdateStart::NoImage) return kExitBadFile;
        if (started == UpdateStart::OldFirmware) return kExitModuleError;
        Clock::time_point writingSince{};
        auto show = [&] {
            if (update.stage() == UpdateStage::Writing || update.stage() == UpdateStage::Erasing)
                progress_ = QStringLiteral("блок %1 из %2").arg(update.display().progress).arg(update.display().progressMax);
            UpdateProgress p;
            p.blocksDone = update.display().progress;
            p.blockCount = update.display().progressMax;
            if (writingSince != Clock::time_point{})
                p.secondsWriting = std::chrono::duration<double>(Clock::now() - writingSince).count();
            run_.reporter.progress(slot_, update.display().status, p);
        };
        show();
        auto until = deadline();
        int result = kExitOk;
        while (update.running()) {
            const std::optional<SessionEvent> e = nextEvent(until);
            if (!e) {
                moduleState_ = LeftBy(update.stage());
                result = timedOut();
                break;
            }
            if (e->kind == SessionEvent::Kind::Page) {
                if (e->code == USB_EraseFlash && e->lParam == 1) writingSince = Clock::now();
                const UpdateStage stageBefore = update.stage();
                const int progressBefore = update.display().progress;
                update.onPageNotify(e->code, e->lParam);
                if (update.outcome() == UpdateOutcome::Failed) {
                    // A step the module did not acknowledge; else the image
                    // does not fit the module, which the update has said.
                    if (e->lParam == 0) result = linkFailed(e->code);
                    break;
                }
                if (update.stage() != stageBefore || update.display().progress != progressBefore) {
                    until = deadline();
                    show();
                }
            } else if (e->kind == SessionEvent::Kind::Main) {
                // The update decides which link errors end it: while the
                // module restarts it is away for a while, and a broken-off
                // restore is begun again.
                update.onMainNotify(e->code, e->lParam);
                if (e->code == USB_Error && update.outcome() == UpdateOutcome::Failed) {
                    result = linkFailed(e->lParam);
                    break;
                }
            }
        }
        const bool done = result == kExitOk && update.outcome() == UpdateOutcome::Done;
        restoredAfterFlash_ = step.restore;
        // The final status ("Обновление завершено") once, whether the
        // progress lines printed it already or not.
        run_.reporter.finishProgress(slot_, done ? update.display().status : QString());
        const std::vector<QString> messages = held.take();
        for (const QString& text : messages) say(text);
        if (done) return readVersionBack(imageVersion);
        if (result == kExitInterrupted) return result;
        // Ended by the tool (no answer in time): the update said nothing.
        if (messages.empty()) say(QString::fromUtf8(kMsgUpdateFailed));
        return result == kExitOk ? kExitModuleError : result;
    }

    // What an update stopped at `stage` leaves in the module.
    static QString LeftBy(UpdateStage stage) {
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

    // The module, restarted into its new firmware, has been read anew (the
    // write-back of --restore waited for that already): the version it
    // reports is the one later steps and the result see.
    int readVersionBack(const QString& imageVersion) {
        DeviceModel& m = session_.model();
        if (!restoredAfterFlash_) {
            m.PollNotifyAfterRestart = 1;
            progress_ = QStringLiteral("ожидание перезапуска модуля");
            if (const int st = waitPage(USB_PollAfterRestart); st != kExitOk) return st;
        }
        const QString running = FirmwareText(m.avsnc);
        if (running != imageVersion)
            say(QStringLiteral("Модуль после обновления сообщает версию ПО %1 (в файле %2).").arg(running, imageVersion));
        return kExitOk;
    }

    RunContext& run_;
    const CliOptions& o_;
    const ModuleEntry& entry_;
    int slot_;
    std::optional<int> serialNumber_;  // --serial-from: this module's number
    QString plannedSerial_;            // the number this module is to get ("2405017"), or empty
    bool reserved_ = false;            // this run reserved plannedSerial_ in the log
    bool serialGiven_ = false;
    QString lastMessage_;
    QString cause_;                    // the first cause told in the step
    QString stepName_ = QStringLiteral("connect");
    QString progress_;                 // how far the step came
    QString moduleState_;              // what an interrupted step leaves the module with
    bool interrupted_ = false;
    bool restoredAfterFlash_ = false;
    ModuleSession session_;
};

// The file checks that need no module: a damaged file fails before any
// module is touched. `input` holds standard input for a restore from "-".
int CheckFileFirst(const Step& step, Reporter& reporter, const QByteArray& input) {
    ReportingPrompts prompts(reporter);
    if (step.command == QLatin1String("restore") || step.command == QLatin1String("diff")) {
        // A folder, a FIFO, a device or a missing file: named with its cause.
        for (const QString& name : {step.file, step.file2}) {
            if (name.isEmpty() || IsStdStream(name)) continue;
            if (const QString reason = ReadRefusalReason(name); !reason.isEmpty()) {
                reporter.message(-1, FileErrorMessage(QStringLiteral("Ошибка при открытии файла: %1").arg(name), reason));
                return kExitBadFile;
            }
        }
        DeviceModel scratch;
        if (IsStdStream(step.file))
            return LoadConfigurationBytes(scratch, prompts, kStdInName, reinterpret_cast<const uint8_t*>(input.constData()),
                                          static_cast<size_t>(input.size()))
                       ? kExitOk
                       : kExitBadFile;
        return LoadConfiguration(scratch, prompts, step.file) ? kExitOk : kExitBadFile;
    }
    if (step.command == QLatin1String("flash")) {
        // Sound for one of the two variants; which one the module needs is
        // checked once it has told its identity. The cause told is the one
        // of the variant the file is for.
        FirmwareImage image;
        QString cause;
        ImageProblem problem = ImageProblem::None;
        for (const FlashLayout& layout : kFlashLayouts) {
            const auto code = static_cast<uint16_t>(layout.deviceCode << 8);
            if (image.readFile(step.file, code)) return kExitOk;
            if (cause.isEmpty() || image.problem() != ImageProblem::OtherModel) {
                cause = ImageProblemText(image, code);
                problem = image.problem();
            }
        }
        reporter.message(-1, ImageRefusal(step.file, cause, problem));
        return kExitBadFile;
    }
    return kExitOk;
}

// "/dev/hidraw2" before "/dev/hidraw10": digits compared as numbers.
bool NaturalLess(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit()) ++ei;
            while (ej < b.size() && b[ej].isDigit()) ++ej;
            const QString na = a.mid(i, ei - i), nb = b.mid(j, ej - j);
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            i = ei;
            j = ej;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    return a.size() - i < b.size() - j;
}

// The exit status of a run that ends before any module is opened, with the
// summary the JSON stream always ends with.
int EndEarly(Reporter& reporter, int status) {
    reporter.summary({}, status);
    return status;
}

}  // namespace

int RunCommandLine(const QStringList& args, ModuleSource& source, Console& console, const RunSettings& settings) {
    QString error;
    const std::optional<CliOptions> parsed = ParseOptions(args, error);
    if (!parsed) {
        // With --json the refusal too is a message and a summary on
        // standard output.
        if (args.contains(QStringLiteral("--json"))) {
            JsonReporter json(console, 1);
            json.message(-1, error);
            return EndEarly(json, kExitUsage);
        }
        console.err(error + QStringLiteral("\nСправка: rkv210-cli --help\n"));
        return kExitUsage;
    }
    const CliOptions& o = *parsed;
    if (o.help) {
        console.out(HelpText());
        return kExitOk;
    }
    if (o.version) {
        console.out(QStringLiteral("rkv210-cli %1\n").arg(ProgramVersion()));
        return kExitOk;
    }

    ModuleLog log(o.logDir);
    {
        std::unique_ptr<Reporter> early = MakeReporter(o.json, console, 1, o.command);
        if (log.enabled() && !log.check(error)) {
            early->message(-1, error);
            return EndEarly(*early, kExitBadFile);
        }
    }

    // Standard input is read once, before any module is touched.
    QByteArray input;
    for (const Step& step : o.steps) {
        const bool readsFile = step.command == QLatin1String("restore") || step.command == QLatin1String("diff");
        if (readsFile && (IsStdStream(step.file) || IsStdStream(step.file2)) && input.isEmpty()) {
            const std::optional<QByteArray> read = console.readIn(1 << 20);
            if (!read) {
                std::unique_ptr<Reporter> early = MakeReporter(o.json, console, 1, o.command);
                early->message(-1, QStringLiteral("Ошибка при открытии файла: %1").arg(kStdInName));
                return EndEarly(*early, kExitBadFile);
            }
            input = *read;
        }
    }
    {
        std::unique_ptr<Reporter> early = MakeReporter(o.json, console, 1, o.command);
        // A file an earlier step of the chain writes is checked when it is read.
        QStringList written;
        for (const Step& step : o.steps) {
            if (!written.contains(step.file))
                if (const int s = CheckFileFirst(step, *early, input); s != kExitOk) return EndEarly(*early, s);
            if (step.command == QLatin1String("backup")) written << step.file;
        }
    }

    // Two files are compared without a module.
    if (o.command == QLatin1String("diff") && !o.steps.front().file2.isEmpty()) {
        std::unique_ptr<Reporter> offline = MakeReporter(o.json, console, 1, o.command);
        DiffOutput out;
        const int status = RunOfflineDiff(o.steps.front(), o, input, *offline, out);
        if (status == kExitOk || status == kExitDifferent) offline->rows(-1, out.text, out.rows);
        offline->filesCompared(status == kExitDifferent);
        return EndEarly(*offline, status);
    }

    // A network check at a given address needs no module.
    if (NetcheckWithoutModule(o)) {
        std::unique_ptr<Reporter> offline = MakeReporter(o.json, console, 1, o.command);
        return RunNetcheckWithoutModule(o, *offline);
    }

    std::vector<ModuleEntry> modules;
    SerialPlan serials;
    {
        std::unique_ptr<Reporter> early = MakeReporter(o.json, console, 1, o.command);
        if (o.simulate) {
            modules.push_back({QStringLiteral("simulation"), 0, 0});
        } else {
            const std::vector<ModuleEntry> found = source.enumerate();
            const QString unavailable = found.empty() ? source.unavailableReason() : QString();
            if (!unavailable.isEmpty()) {
                early->message(-1, unavailable);
                return EndEarly(*early, kExitNoModule);
            }
            if (!o.device.isEmpty()) {
                for (const ModuleEntry& e : found)
                    if (SameDevicePath(e.path, o.device)) modules.push_back(e);
                if (modules.empty()) {
                    early->message(-1, QStringLiteral("Модуль VELTRO-208 не найден: %1").arg(o.device));
                    return EndEarly(*early, kExitNoModule);
                }
            } else if (found.empty()) {
                early->message(-1, kNoModuleMessage);
                return EndEarly(*early, kExitNoModule);
            } else if (found.size() > 1 && !o.all && o.command != QLatin1String("list")) {
                QString text = QStringLiteral("Подключено несколько модулей; укажите один (--device ПУТЬ) или все (--all):");
                for (const ModuleEntry& e : found) text += QStringLiteral("\n  %1").arg(e.path);
                early->message(-1, text);
                return EndEarly(*early, kExitUsage);
            } else {
                modules = found;
            }
        }
        // Modules in the order of their device paths: the order of the serial
        // numbers given out and of the summary.
        std::stable_sort(modules.begin(), modules.end(),
                         [](const ModuleEntry& a, const ModuleEntry& b) { return NaturalLess(a.path, b.path); });
        bool fixedSerial = false;
        for (const Step& step : o.steps) fixedSerial = fixedSerial || step.command == QLatin1String("serial");
        fixedSerial = fixedSerial && o.serialFrom < 0;
        if (fixedSerial && modules.size() > 1) {
            early->message(-1, QStringLiteral("Один серийный номер нельзя записать в несколько модулей; "
                                              "используйте --serial-from NNN."));
            return EndEarly(*early, kExitUsage);
        }
        if (o.command != QLatin1String("monitor")) {
            std::vector<QString> devices;
            for (const ModuleEntry& e : modules) devices.push_back(e.path);
            if (const int st = PlanSerials(o, devices, log, *early, serials); st != kExitOk)
                return EndEarly(*early, st);
        }
        if (o.serialFrom >= 0) {
            // The mapping, before any module is touched.
            for (size_t i = 0; i < modules.size(); ++i)
                early->message(-1, QStringLiteral("%1 → номер %2")
                                       .arg(modules[i].path)
                                       .arg(o.serialFrom + static_cast<int>(i), 3, 10, QLatin1Char('0')));
        }
    }

    if (o.command == QLatin1String("monitor")) return RunMonitor(o, modules, source, console, settings);

    // From here on an interrupt ends every module's chain at a safe point.
    InstallInterruptHandlers();
    std::unique_ptr<Reporter> reporter = MakeReporter(o.json, console, static_cast<int>(modules.size()), o.command);
    for (size_t i = 0; i < modules.size(); ++i) reporter->setLabel(static_cast<int>(i), modules[i].path);
    NameClaims names;
    RunContext context{o, source, console, *reporter, settings, names, input, log};
    std::vector<ModuleResult> results(modules.size());
    std::atomic<size_t> running{modules.size()};
    std::vector<std::thread> threads;
    threads.reserve(modules.size());
    for (size_t i = 0; i < modules.size(); ++i) {
        threads.emplace_back([&, i] {
            std::optional<int> number;
            if (o.serialFrom >= 0) number = o.serialFrom + static_cast<int>(i);
            Job job(context, modules[i], static_cast<int>(i), number, serials.serials[i], serials.reserved[i]);
            ModuleResult r = job.run();
            if (log.enabled()) {
                QString logError;
                if (!log.append(r, logError)) {
                    reporter->message(static_cast<int>(i), logError);
                    if (r.status == kExitOk) {
                        r.status = kExitBadFile;
                        r.error = logError;
                    }
                }
            }
            reporter->result(static_cast<int>(i), r);
            results[i] = std::move(r);
            --running;
        });
    }
    while (running.load() > 0) {
        reporter->tick();
        std::this_thread::sleep_for(100ms);
    }
    for (std::thread& t : threads) t.join();

    int status = kExitOk;
    for (const ModuleResult& r : results)
        if (status == kExitOk) status = r.status;
    // A run the operator stopped ends as such, whatever else failed.
    for (const ModuleResult& r : results)
        if (r.interrupted) status = kExitInterrupted;
    reporter->summary(results, status);
    return status;
}

QString HelpText() {
    return QStringLiteral(
        "Использование: rkv210-cli [ОПЦИИ] КОМАНДА [ФАЙЛ] [then КОМАНДА [ФАЙЛ] ...]\n"
        "\n"
        "Настройка и обновление модулей расширения VELTRO-208 из командной строки.\n"
        "\n"
        "Команды:\n"
        "  list                 подключённые модули: путь hidraw, идентификатор, версия ПО,\n"
        "                       серийный номер; \"нет доступа\", если модуль нельзя открыть\n"
        "  status               состояние модуля: модель, ПО, серийный номер, часы, батарейка,\n"
        "                       входы и выходы с признаками аварии, сетевые адреса\n"
        "  backup ФАЙЛ.cfg      прочитать все параметры и сохранить файл конфигурации\n"
        "                       (с сетевыми настройками модуля)\n"
        "  restore ФАЙЛ.cfg     загрузить файл конфигурации, записать его в модуль,\n"
        "                       прочитать обратно и сверить\n"
        "  restore ФАЙЛ.cfg --only ГРУППА[,ГРУППА]\n"
        "                       записать из файла только параметры этих групп, и только\n"
        "                       изменившиеся записи; группы: clock (дата и время), tins (T1-T4),\n"
        "                       ains (AI1-AI6), comment (комментарий), network (Ethernet,\n"
        "                       Modbus RTU, BACnet/IP), outputs (выходы AO), descriptions\n"
        "                       (описания каналов)\n"
        "  diff ФАЙЛ.cfg        сравнить модуль с файлом конфигурации\n"
        "  diff A.cfg B.cfg     сравнить два файла (модуль не нужен; не сочетается с then)\n"
        "                       [--all-rows] все параметры, а не только отличающиеся;\n"
        "                       с --json строка JSON (\"event\":\"row\") на каждый параметр\n"
        "  history              сохранённые конфигурации модуля (перед каждой записью в модуль\n"
        "                       его конфигурация сохраняется в папку данных пользователя);\n"
        "                       restore принимает путь к такой конфигурации\n"
        "  map ФАЙЛ.txt         прочитать все параметры и записать карту параметров\n"
        "  flash ФАЙЛ.rkv [--restore] [--skip-same]\n"
        "                       обновить ПО модуля; с --restore сохранить конфигурацию\n"
        "                       до обновления и записать её обратно после перезагрузки;\n"
        "                       с --skip-same не трогать модуль, у которого уже эта версия\n"
        "  set-clock            установить часы модуля по часам компьютера\n"
        "  serial ГГ ММ NNN     (с --service) записать серийный номер, как страница\n"
        "                       калибровки; с --all и --serial-from NNN номер не указывается\n"
        "  monitor [--interval СЕКУНДЫ] [--count N] [--csv ФАЙЛ [--csv-format excel|plain] | --json]\n"
        "                       строка на каждое чтение состояния (входы, выходы, батарейка,\n"
        "                       DI; обрыв датчика - пустое значение); Ctrl-C завершает\n"
        "                       с кодом 0, потеря связи с модулем - с кодом 6; --csv-format\n"
        "                       excel (\";\" и десятичная запятая, по умолчанию) или plain\n"
        "                       (\",\" и десятичная точка)\n"
        "  netcheck [--ip A.B.C.D[/NN]] [--modbus-port N] [--bacnet-port N]\n"
        "                       проверить связь с модулем по сети: ПК в подсети модуля,\n"
        "                       ответ Modbus TCP (порт 502), ответ BACnet/IP на Who-Is\n"
        "                       (порт BACnet модуля); адрес и маска - из модуля, с --ip\n"
        "                       модуль не нужен (маска /24, если не указана); только\n"
        "                       запросы чтения и Who-Is одному адресу, без широковещания\n"
        "\n"
        "Имя файла \"-\" означает стандартный вывод (backup, map) или стандартный ввод\n"
        "(restore, diff). Существующий файл заменяется, только если это обычный файл:\n"
        "папка, канал (FIFO) или устройство не заменяются никогда.\n"
        "\n"
        "Цепочка шагов: команды через слово then выполняются по порядку на каждом\n"
        "модуле; ошибка шага останавливает цепочку только этого модуля, например\n"
        "  rkv210-cli --all flash fw.rkv --restore then restore plant.cfg then set-clock\n"
        "Ctrl-C останавливает прогон в безопасной точке: текущий обмен с каждым модулем\n"
        "завершается, новые шаги не начинаются, у каждого модуля результат \"interrupted\"\n"
        "с шагом и достигнутым местом, записи журнала и итог пишутся, код 130;\n"
        "второе нажатие Ctrl-C завершает программу сразу.\n"
        "\n"
        "Опции:\n"
        "  --device ПУТЬ        работать с модулем по этому пути (например /dev/hidraw3)\n"
        "  --all                выполнить команду на всех подключённых модулях одновременно;\n"
        "                       backup и map добавляют к имени файла серийный номер модуля\n"
        "  --simulate           работать с имитацией модуля, без устройства\n"
        "  --timeout СЕКУНДЫ    наибольшее ожидание очередного шага обмена (по умолчанию 90)\n"
        "  --json               события в формате JSON Lines на стандартный вывод: progress,\n"
        "                       message, row (diff), result (по строке на модуль), summary\n"
        "  --log ПАПКА          дописать запись о каждом модуле в ПАПКА/<серийный номер>.jsonl\n"
        "  --service            сервисные команды (serial)\n"
        "  --serial-from NNN    (serial с --all) номера NNN, NNN+1, ... по порядку путей устройств\n"
        "  --force              (serial) записать номер, который журнал уже знает у другого модуля\n"
        "  --interval СЕКУНДЫ   (monitor) не чаще одной строки за это время, от 0.1 до 86400;\n"
        "                       модуль сообщает состояние раз в 0.5 с, поэтому меньший\n"
        "                       интервал строк не учащает (об этом выводится сообщение)\n"
        "  --count N            (monitor) завершить после N строк\n"
        "  --csv ФАЙЛ           (monitor) строки в файл CSV (UTF-8, \";\", десятичная запятая);\n"
        "                       строка попадает в файл целиком или не попадает вовсе\n"
        "  --version            версия программы\n"
        "  --help, -h           эта справка\n"
        "\n"
        "Если подключён один модуль, он выбирается сам; если несколько, нужен --device или --all.\n"
        "\n"
        "Код завершения:\n"
        "  0  всё выполнено (diff: конфигурации совпадают)\n"
        "  1  diff: конфигурации различаются\n"
        "  2  ошибка в командной строке\n"
        "  3  модуль не найден\n"
        "  4  нет доступа к модулю (установите правило udev 70-veltro208.rules)\n"
        "  5  файл не найден, повреждён или не записан\n"
        "  6  ошибка модуля или обмена с ним\n"
        "  7  модуль хранит не то, что было записано\n"
        "  8  модуль не отвечает по сети (netcheck: Modbus TCP или BACnet/IP)\n"
        "  130  прервано (Ctrl-C)\n"
        "Ошибка записи в стандартный вывод (диск заполнен, канал закрыт) - код 5.\n");
}

}  // namespace rkv::cli
