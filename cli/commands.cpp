// The commands of rkv210-cli, each run per module on its own thread with its
// own exchange worker.
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "app/config_file.h"
#include "app/parameter_map.h"
#include "cli/board.h"
#include "cli/cli.h"
#include "cli/monitor.h"
#include "cli/options.h"
#include "cli/report.h"
#include "cli/session.h"
#include "ui/service/core/firmware_image.h"
#include "ui/service/core/update_flow.h"

namespace rkv::cli {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const QString kNoModuleMessage = QStringLiteral("Модуль VELTRO-208 не найден.");

// Prints every message; for the checks made before any module is opened.
class PrintingPrompts final : public UserPrompts {
public:
    explicit PrintingPrompts(Board& board) : board_(board) {}
    PromptAnswer message(const QString& text, PromptIcon, PromptButtons buttons) override {
        board_.message(-1, text);
        return buttons == PromptButtons::Ok ? PromptAnswer::Ok : PromptAnswer::Cancel;
    }
    std::optional<QString> chooseFile(const FileDialogRequest&) override { return std::nullopt; }

private:
    Board& board_;
};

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

struct JobResult {
    int status = kExitOk;
    QString output;     // printed on standard output after every module has ended
    QJsonObject json;   // status --json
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
            QString device = QFileInfo(devicePath).fileName();
            device.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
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

class Job {
public:
    Job(const CliOptions& o, const ModuleEntry& entry, ModuleSource& source, Board& board, int slot,
        const RunSettings& settings, NameClaims& names)
        : o_(o), entry_(entry), board_(board), slot_(slot), names_(names),
          session_(o.simulate ? std::unique_ptr<HidTransport>(new SimulationTransport)
                              : source.transportFor(entry),
                   o.simulate, settings.tick, [this](const QString& text) { printWorkerMessage(text); }) {}

    JobResult run() {
        JobResult r;
        if (!session_.start()) {
            say(QStringLiteral("Не удалось запустить поток обмена с модулем."));
            r.status = kExitModuleError;
            return r;
        }
        r.status = connect();
        if (r.status == kExitOk) {
            const QString& c = o_.command;
            if (c == QLatin1String("list"))
                r.output = ListLine(entry_.path, entry_.vendorId, entry_.productId, session_.model());
            else if (c == QLatin1String("status"))
                status(r);
            else if (c == QLatin1String("backup"))
                r.status = backup();
            else if (c == QLatin1String("map"))
                r.status = map();
            else if (c == QLatin1String("restore"))
                r.status = restore();
            else if (c == QLatin1String("flash"))
                r.status = flash();
        }
        session_.stop();
        return r;
    }

private:
    void say(const QString& text) { board_.message(slot_, text); }

    void printWorkerMessage(const QString& text) {
        // The offer of simulation mode is a question for the window's user;
        // here the missing module is reported instead.
        if (text == QString::fromUtf8(kMsgOfferSimulation)) return;
        say(text);
    }

    Clock::time_point deadline() const { return Clock::now() + std::chrono::seconds(o_.timeoutSeconds); }

    int timedOut() {
        say(QStringLiteral("Модуль не ответил за %1 с.").arg(o_.timeoutSeconds));
        return kExitModuleError;
    }

    int linkFailed(int command) {
        const char* name = UsbCommandName(command);
        say(QStringLiteral("Ошибка обмена с модулем: %1.")
                .arg(name ? QString::fromUtf8(name) : QString::number(command)));
        return kExitModuleError;
    }

    // A message of the worker that ends the job; kExitOk for the others.
    static int MessageStatus(const QString& text) {
        if (text == QString::fromUtf8(kMsgNoPermission)) return kExitNoAccess;
        if (text == QString::fromUtf8(kMsgOfferSimulation)) return kExitNoModule;
        if (text == QString::fromUtf8(kMsgWrongDevice) || text == QString::fromUtf8(kMsgHidMissing))
            return kExitModuleError;
        return kExitOk;
    }

    // Until the module is identified and every record has been read.
    int connect() {
        const auto until = deadline();
        for (;;) {
            const std::optional<SessionEvent> e = session_.next(until);
            if (!e) return timedOut();
            if (e->kind == SessionEvent::Kind::Message) {
                const int status = MessageStatus(e->text);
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
            const std::optional<SessionEvent> e = session_.next(until);
            if (!e) return timedOut();
            if (e->kind == SessionEvent::Kind::Main && e->code == USB_Error) return linkFailed(e->lParam);
            if (e->kind == SessionEvent::Kind::Page && e->code == code) return kExitOk;
        }
    }

    int waitMain(int code) {
        const auto until = deadline();
        for (;;) {
            const std::optional<SessionEvent> e = session_.next(until);
            if (!e) return timedOut();
            if (e->kind == SessionEvent::Kind::Main && e->code == USB_Error) return linkFailed(e->lParam);
            if (e->kind == SessionEvent::Kind::Main && e->code == code && e->lParam == 1) return kExitOk;
        }
    }

    void status(JobResult& r) {
        if (o_.json)
            r.json = StatusJson(entry_.path, session_.model());
        else
            r.output = StatusTable(entry_.path, session_.model());
    }

    QString targetFile() {
        if (!o_.all) return o_.file;
        return names_.claim(o_.file, SerialText(session_.model().avsnc), entry_.path);
    }

    int backup() {
        const QString path = targetFile();
        if (!SaveConfiguration(session_.model(), session_, path)) return kExitBadFile;
        say(QStringLiteral("Конфигурация сохранена: %1").arg(path));
        return kExitOk;
    }

    int map() {
        const QString path = targetFile();
        // The temporary file goes into a folder of its own beside the target:
        // modules mapped in parallel do not share it, and the rename stays on
        // one file system.
        const QString folder = QFileInfo(path).absolutePath();
        QTemporaryDir scratch(folder + QStringLiteral("/.rkv210-map-XXXXXX"));
        if (!scratch.isValid()) {
            say(FileErrorMessage(QStringLiteral("Ошибка при создании файла: %1").arg(QString::fromUtf8(kParameterMapTempName)),
                                 scratch.errorString()));
            return kExitBadFile;
        }
        if (!WriteParameterMap(session_.model(), session_, path, scratch.path())) {
            say(QStringLiteral("Карта параметров не записана: %1").arg(path));
            return kExitBadFile;
        }
        say(QStringLiteral("Карта параметров записана: %1").arg(path));
        return kExitOk;
    }

    int restore() {
        DeviceModel& m = session_.model();
        if (!LoadConfiguration(m, session_, o_.file)) return kExitBadFile;
        WrittenRecords sent;
        {
            std::lock_guard<std::mutex> lock(m.ExchangeLock);
            sent = TakeWritten(m.avsnc, m.ethernet, m.appointments, m.calibrate, m.sntp, m.wdr);
        }
        m.requestCommand(USB_WriteAll);
        if (const int s = waitMain(USB_WriteAll); s != kExitOk) return s;
        // Every record written is read back before the next complete poll.
        m.PollNotifyAfterRestore = 1;
        if (const int s = waitPage(USB_PollAfterRestore); s != kExitOk) return s;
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

    int flash() {
        DeviceModel& m = session_.model();
        FirmwareImage image;
        if (!ReadImageFile(image, session_, o_.file, m.SoftwareCode.load())) return kExitBadFile;
        say(image.modelText() + QStringLiteral(", ") + image.versionText());
        // The update's own messages are held and printed after what the
        // tool has to say about the cause.
        HeldPrompts held;
        UpdateFlow update(m, held, image);
        const UpdateStart started = update.start(o_.restore);
        for (const QString& text : held.take()) say(text);
        if (started == UpdateStart::NoImage) return kExitBadFile;
        if (started == UpdateStart::OldFirmware) return kExitModuleError;
        Clock::time_point writingSince{};
        auto show = [&] {
            UpdateProgress p;
            p.blocksDone = update.display().progress;
            p.blockCount = update.display().progressMax;
            if (writingSince != Clock::time_point{})
                p.secondsWriting = std::chrono::duration<double>(Clock::now() - writingSince).count();
            board_.progress(slot_, update.display().status, p);
        };
        show();
        auto until = deadline();
        int result = kExitOk;
        while (update.running()) {
            const std::optional<SessionEvent> e = session_.next(until);
            if (!e) {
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
        board_.finishProgress(slot_);
        const std::vector<QString> messages = held.take();
        for (const QString& text : messages) say(text);
        if (result == kExitOk && update.outcome() == UpdateOutcome::Done) {
            say(update.display().status);
            return kExitOk;
        }
        // Ended by the tool (no answer in time): the update said nothing.
        if (messages.empty()) say(QString::fromUtf8(kMsgUpdateFailed));
        return result == kExitOk ? kExitModuleError : result;
    }

    const CliOptions& o_;
    const ModuleEntry& entry_;
    Board& board_;
    int slot_;
    NameClaims& names_;
    ModuleSession session_;
};

// The file checks that need no module: a damaged file fails before any
// module is touched.
int CheckFileFirst(const CliOptions& o, Board& board) {
    PrintingPrompts prompts(board);
    if (o.command == QLatin1String("restore")) {
        DeviceModel scratch;
        return LoadConfiguration(scratch, prompts, o.file) ? kExitOk : kExitBadFile;
    }
    if (o.command == QLatin1String("flash")) {
        // Sound for one of the two variants; which one the module needs is
        // checked once it has told its identity.
        FirmwareImage image;
        for (const FlashLayout& layout : kFlashLayouts)
            if (image.readFile(o.file, static_cast<uint16_t>(layout.deviceCode << 8))) return kExitOk;
        board.message(-1, QString::fromUtf8(image.bufferAllocated() ? kImageFormatMessage : kImageNoMemoryMessage));
        return kExitBadFile;
    }
    return kExitOk;
}

}  // namespace

int RunCli(const QStringList& args, ModuleSource& source, Console& console, const RunSettings& settings) {
    QString error;
    const std::optional<CliOptions> parsed = ParseOptions(args, error);
    if (!parsed) {
        console.err(error + QStringLiteral("\nСправка: rkv210-cli --help\n"));
        return kExitUsage;
    }
    const CliOptions& o = *parsed;
    if (o.help) {
        console.out(HelpText());
        return kExitOk;
    }

    {
        Board early(console, 1);
        if (const int s = CheckFileFirst(o, early); s != kExitOk) return s;
    }

    std::vector<ModuleEntry> modules;
    if (o.simulate) {
        modules.push_back({QStringLiteral("simulation"), 0, 0});
    } else {
        const std::vector<ModuleEntry> found = source.enumerate();
        if (!o.device.isEmpty()) {
            for (const ModuleEntry& e : found)
                if (e.path == o.device) modules.push_back(e);
            if (modules.empty()) {
                console.err(QStringLiteral("Модуль VELTRO-208 не найден: %1\n").arg(o.device));
                return kExitNoModule;
            }
        } else if (found.empty()) {
            console.err(kNoModuleMessage + QLatin1Char('\n'));
            return kExitNoModule;
        } else if (found.size() > 1 && !o.all && o.command != QLatin1String("list")) {
            QString text = QStringLiteral("Подключено несколько модулей; укажите один (--device ПУТЬ) или все (--all):\n");
            for (const ModuleEntry& e : found) text += QStringLiteral("  %1\n").arg(e.path);
            console.err(text);
            return kExitUsage;
        } else {
            modules = found;
        }
    }

    if (o.command == QLatin1String("monitor")) return RunMonitor(o, modules, source, console, settings);

    Board board(console, static_cast<int>(modules.size()));
    for (size_t i = 0; i < modules.size(); ++i) board.setLabel(static_cast<int>(i), modules[i].path);
    NameClaims names;
    std::vector<JobResult> results(modules.size());
    std::atomic<size_t> running{modules.size()};
    std::vector<std::thread> threads;
    threads.reserve(modules.size());
    for (size_t i = 0; i < modules.size(); ++i) {
        threads.emplace_back([&, i] {
            Job job(o, modules[i], source, board, static_cast<int>(i), settings, names);
            results[i] = job.run();
            --running;
        });
    }
    while (running.load() > 0) {
        board.redraw();
        std::this_thread::sleep_for(100ms);
    }
    for (std::thread& t : threads) t.join();

    int status = kExitOk;
    for (const JobResult& r : results)
        if (status == kExitOk) status = r.status;

    if (o.command == QLatin1String("status") && o.json) {
        QJsonDocument doc;
        if (modules.size() == 1 && !o.all) {
            doc.setObject(results[0].json);
        } else {
            QJsonArray all;
            for (const JobResult& r : results)
                if (!r.json.isEmpty()) all.append(r.json);
            doc.setArray(all);
        }
        if (results.size() > 1 || !results[0].json.isEmpty())
            console.out(QString::fromUtf8(doc.toJson(QJsonDocument::Indented)));
    } else {
        for (size_t i = 0; i < results.size(); ++i) {
            const JobResult& r = results[i];
            if (o.command == QLatin1String("list") && r.status != kExitOk) {
                const QString what = r.status == kExitNoAccess ? QStringLiteral("нет доступа")
                                                               : QStringLiteral("не отвечает");
                console.out(QStringLiteral("%1  %2  %3\n")
                                .arg(modules[i].path,
                                     QString::asprintf("%04x:%04x", modules[i].vendorId, modules[i].productId), what));
                continue;
            }
            if (!r.output.isEmpty()) {
                if (i > 0 && o.command == QLatin1String("status")) console.out(QStringLiteral("\n"));
                console.out(r.output);
            }
        }
    }

    if (modules.size() > 1) {
        int good = 0;
        QString summary = QStringLiteral("Итог:\n");
        for (size_t i = 0; i < results.size(); ++i) {
            const int s = results[i].status;
            good += s == kExitOk ? 1 : 0;
            summary += QStringLiteral("  %1: %2\n")
                           .arg(modules[i].path, s == kExitOk ? QStringLiteral("успешно")
                                                              : QStringLiteral("ошибка (код %1)").arg(s));
        }
        summary += QStringLiteral("Модулей: %1, успешно: %2, с ошибкой: %3\n")
                       .arg(modules.size())
                       .arg(good)
                       .arg(static_cast<int>(modules.size()) - good);
        console.err(summary);
    }
    return status;
}

QString HelpText() {
    return QStringLiteral(
        "Использование: rkv210-cli [ОПЦИИ] КОМАНДА [ФАЙЛ]\n"
        "\n"
        "Настройка и обновление модулей расширения VELTRO-208 из командной строки.\n"
        "\n"
        "Команды:\n"
        "  list                 подключённые модули: путь hidraw, идентификатор, версия ПО,\n"
        "                       серийный номер; \"нет доступа\", если модуль нельзя открыть\n"
        "  status [--json]      состояние модуля: модель, ПО, серийный номер, часы, батарейка,\n"
        "                       входы и выходы с признаками аварии, сетевые адреса\n"
        "  backup ФАЙЛ.cfg      прочитать все параметры и сохранить файл конфигурации\n"
        "  restore ФАЙЛ.cfg     загрузить файл конфигурации, записать его в модуль,\n"
        "                       прочитать обратно и сверить\n"
        "  map ФАЙЛ.txt         прочитать все параметры и записать карту параметров\n"
        "  flash ФАЙЛ.rkv [--restore]\n"
        "                       обновить ПО модуля; с --restore сохранить конфигурацию\n"
        "                       до обновления и записать её обратно после перезагрузки\n"
        "  monitor [--interval СЕКУНДЫ] [--count N] [--csv ФАЙЛ | --json]\n"
        "                       строка на каждое чтение состояния (входы, выходы, батарейка,\n"
        "                       DI; обрыв датчика - пустое значение); Ctrl-C завершает\n"
        "                       с кодом 0, потеря связи с модулем - с кодом 6\n"
        "\n"
        "Опции:\n"
        "  --device ПУТЬ        работать с модулем по этому пути (например /dev/hidraw3)\n"
        "  --all                выполнить команду на всех подключённых модулях одновременно;\n"
        "                       backup и map добавляют к имени файла серийный номер модуля\n"
        "  --simulate           работать с имитацией модуля, без устройства\n"
        "  --timeout СЕКУНДЫ    наибольшее ожидание очередного шага обмена (по умолчанию 90)\n"
        "  --json               (status) вывести одно JSON-значение\n"
        "  --help, -h           эта справка\n"
        "\n"
        "Если подключён один модуль, он выбирается сам; если несколько, нужен --device или --all.\n"
        "\n"
        "Код завершения:\n"
        "  0  всё выполнено\n"
        "  2  ошибка в командной строке\n"
        "  3  модуль не найден\n"
        "  4  нет доступа к модулю (установите правило udev 70-veltro208.rules)\n"
        "  5  файл не найден, повреждён или не записан\n"
        "  6  ошибка модуля или обмена с ним\n"
        "  7  модуль хранит не то, что было записано\n");
}

}  // namespace rkv::cli
