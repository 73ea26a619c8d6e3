// A run of rkv210-cli in named phases, all reporting through one reporter:
// read the command line, check the files, do the work that needs no module,
// choose the modules, run every module's chain on its own thread, summarise.
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "app/config_file.h"
#include "cli/cli.h"
#include "cli/command_steps.h"
#include "cli/command_table.h"
#include "cli/device_path.h"
#include "cli/file_checks.h"
#include "cli/interrupt.h"
#include "cli/module_job.h"
#include "cli/module_log.h"
#include "cli/options.h"
#include "cli/output_check.h"
#include "cli/serial_plan.h"
#include "operations/firmware_image.h"
#include "rules/parameter_values.h"

namespace rkv::cli {

namespace {

using namespace std::chrono_literals;

// The files of a read step that are there to be read: a folder, a FIFO, a
// device or a missing file is named with its cause.
int CheckReadableConfigurations(const Step& step, Reporter& reporter, const QByteArray& input) {
    for (const QString& name : {step.file, step.file2}) {
        if (name.isEmpty() || IsStdStream(name)) continue;
        if (const QString reason = ReadRefusalReason(name); !reason.isEmpty()) {
            reporter.message(-1, FileErrorMessage(QStringLiteral("Ошибка при открытии файла: %1").arg(name), reason));
            return kExitBadFile;
        }
    }
    ReportingPrompts prompts(reporter);
    DeviceModel scratch;
    if (IsStdStream(step.file))
        return LoadConfigurationBytes(scratch, prompts, StdInName(), reinterpret_cast<const uint8_t*>(input.constData()),
                                      static_cast<size_t>(input.size()))
                   ? kExitOk
                   : kExitBadFile;
    return LoadConfiguration(scratch, prompts, step.file) ? kExitOk : kExitBadFile;
}

// An image sound for one of the two variants; which one the module needs is
// checked once it has told its identity. The cause told is the one of the
// variant the file is for.
int CheckImage(const Step& step, Reporter& reporter) {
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

// The file checks that need no module: a damaged file fails before any
// module is touched. `input` holds standard input for a read from "-".
int CheckFileFirst(const Step& step, Reporter& reporter, const QByteArray& input) {
    switch (FindCommand(step.command)->file) {
    case FileUse::ReadsConfiguration:
        return CheckReadableConfigurations(step, reporter, input);
    case FileUse::ReadsImage:
        return CheckImage(step, reporter);
    case FileUse::None:
    case FileUse::WritesConfiguration:
    case FileUse::WritesMap:
        break;
    }
    return kExitOk;
}

// One run of the tool over its phases. Each phase before the modules run
// returns a status when it ends the run, nothing when the run goes on.
class CliRun {
public:
    CliRun(const CliOptions& o, ModuleSource& source, Console& console, const RunSettings& settings)
        : o_(o), source_(source), console_(console), settings_(settings), log_(o.logDir),
          command_(*FindCommand(o.command)), reporter_(MakeReporter(o.json, console, 1, o.command)) {}

    int exec() {
        if (std::optional<int> st = checkFiles()) return endEarly(*st);
        if (std::optional<int> st = offlineWork()) return endEarly(*st);
        if (std::optional<int> st = chooseModules()) return endEarly(*st);
        if (command_.wholeRun) return command_.wholeRun(o_, modules_, source_, console_, settings_);
        return summarise(runModules());
    }

private:
    // The exit status of a run that ends before any module is opened, with
    // the summary the JSON stream always ends with.
    int endEarly(int status) {
        reporter_->summary({}, status);
        return status;
    }

    std::optional<int> checkFiles();
    std::optional<int> readInput();
    std::optional<int> readNamedValues();
    std::optional<int> checkOneAddressForMany();
    std::optional<int> offlineWork();
    std::optional<int> chooseModules();
    std::optional<int> findModules();
    std::optional<int> planSerials();
    std::vector<ModuleResult> runModules();
    ModuleResult runModule(RunContext& context, size_t i);
    int summarise(const std::vector<ModuleResult>& results);

    const CliOptions& o_;
    ModuleSource& source_;
    Console& console_;
    const RunSettings& settings_;
    ModuleLog log_;
    const CommandSpec& command_;
    std::unique_ptr<Reporter> reporter_;
    QByteArray input_;  // standard input, read once before any module is touched
    std::vector<ModuleEntry> modules_;
    SerialPlan serials_;
    NamedValues named_;
};

// The log folder, standard input and every file a step reads, before any
// module is touched.
std::optional<int> CliRun::checkFiles() {
    QString error;
    if (log_.enabled() && !log_.check(error)) {
        reporter_->message(-1, error);
        return kExitBadFile;
    }
    if (std::optional<int> st = readInput()) return st;
    // A file an earlier step of the chain writes is checked when it is read.
    QStringList written;
    for (const Step& step : o_.steps) {
        if (!written.contains(step.file))
            if (const int st = CheckFileFirst(step, *reporter_, input_); st != kExitOk) return st;
        if (FindCommand(step.command)->file == FileUse::WritesConfiguration) written << step.file;
    }
    return readNamedValues();
}

// The password of "bacnet-password=@FILE" or "=-": the file's (standard
// input's) first line, so that it never stands on the command line.
std::optional<QString> SecretValue(const QString& text, const QByteArray& input, QString& error) {
    QByteArray bytes;
    if (text == QLatin1String("-")) {
        bytes = input;
    } else {
        const QString path = text.mid(1);
        if (const QString reason = ReadRefusalReason(path); !reason.isEmpty()) {
            error = FileErrorMessage(QStringLiteral("Ошибка при открытии файла: %1").arg(path), reason);
            return std::nullopt;
        }
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("Ошибка при открытии файла: %1").arg(path);
            return std::nullopt;
        }
        bytes = f.read(4096);
    }
    QString value = QString::fromUtf8(bytes).section(QLatin1Char('\n'), 0, 0);
    if (value.endsWith(QLatin1Char('\r'))) value.chop(1);
    return value;
}

// Every set step's values and the units table, read and checked whole
// before any module is touched.
std::optional<int> CliRun::readNamedValues() {
    QString error;
    for (const Step& step : o_.steps) {
        std::vector<TypedValue> values;
        if (step.command == QLatin1String("set")) {
            for (const QString& word : step.values) {
                std::optional<TypedValue> v = ParseAssignment(word, o_.service, error);
                if (!v) break;
                const bool secret = ParameterCatalogue()[static_cast<size_t>(v->row)].format == ParamFormat::Password;
                if (secret && (v->text == QLatin1String("-") || v->text.startsWith(QLatin1Char('@')))) {
                    const std::optional<QString> read = SecretValue(v->text, input_, error);
                    if (!read) {
                        reporter_->message(-1, error);
                        return kExitBadFile;
                    }
                    v->text = *read;
                }
                if (const std::optional<QString> refused = CheckTypedValue(*v)) {
                    error = *refused;
                    break;
                }
                values.push_back(*v);
            }
        }
        if (!error.isEmpty()) {
            reporter_->message(-1, error);
            return kExitUsage;
        }
        named_.steps.push_back(values);
    }
    if (o_.units.isEmpty()) return std::nullopt;
    if (const QString reason = ReadRefusalReason(o_.units); !reason.isEmpty()) {
        reporter_->message(-1, FileErrorMessage(QStringLiteral("Ошибка при открытии файла: %1").arg(o_.units), reason));
        return kExitBadFile;
    }
    QFile f(o_.units);
    if (!f.open(QIODevice::ReadOnly)) {
        reporter_->message(-1, QStringLiteral("Ошибка при открытии файла: %1").arg(o_.units));
        return kExitBadFile;
    }
    named_.units = ReadUnitsTable(o_.units, f.read(16 << 20), o_.service, error);
    if (!named_.units) {
        reporter_->message(-1, error);
        return kExitUsage;
    }
    named_.skipMissing = o_.unitsSkipMissing;
    return std::nullopt;
}

// One static IP address (one Modbus address) written to several modules
// leaves them all on one address: refused unless a units table gives each
// module its own.
std::optional<int> CliRun::checkOneAddressForMany() {
    if (modules_.size() < 2) return std::nullopt;
    for (const std::vector<TypedValue>& values : named_.steps) {
        bool dhcp = false;
        for (const TypedValue& v : values)
            if (ParameterCatalogue()[static_cast<size_t>(v.row)].id == QLatin1String("dhcp"))
                dhcp = ReadsAsOn(v);
        for (const TypedValue& v : values) {
            const QString& id = ParameterCatalogue()[static_cast<size_t>(v.row)].id;
            if ((id == QLatin1String("ip") && !dhcp) || id == QLatin1String("modbus-address")) {
                reporter_->message(-1, QStringLiteral("Одно значение %1 нельзя записать в несколько модулей (%2): "
                                                      "у каждого модуля должен быть свой адрес; "
                                                      "используйте таблицу --units.")
                                           .arg(id)
                                           .arg(modules_.size()));
                return kExitUsage;
            }
        }
    }
    return std::nullopt;
}

std::optional<int> CliRun::readInput() {
    int readers = 0;
    for (const Step& step : o_.steps) {
        const bool readsFile = FindCommand(step.command)->file == FileUse::ReadsConfiguration;
        const bool readsValue =
            step.command == QLatin1String("set") && step.values.contains(QStringLiteral("bacnet-password=-"));
        readers += (readsFile && (IsStdStream(step.file) || IsStdStream(step.file2))) || readsValue ? 1 : 0;
        if (readers > 1) {
            reporter_->message(-1, QStringLiteral("Стандартный ввод можно прочитать только одному шагу."));
            return kExitUsage;
        }
        if ((readsValue || (readsFile && (IsStdStream(step.file) || IsStdStream(step.file2)))) && input_.isEmpty()) {
            const std::optional<QByteArray> read = console_.readIn(1 << 20);
            if (!read) {
                reporter_->message(-1, QStringLiteral("Ошибка при открытии файла: %1").arg(StdInName()));
                return kExitBadFile;
            }
            input_ = *read;
        }
    }
    return std::nullopt;
}

// A command alone that needs no module this time: two files compared, a
// network check at a typed address.
std::optional<int> CliRun::offlineWork() {
    if (o_.steps.size() != 1 || command_.offline == nullptr) return std::nullopt;
    const Step& step = o_.steps.front();
    const bool withoutModule = command_.module == ModuleNeed::Never ||
                               (command_.module == ModuleNeed::UnlessSecondFile && !step.file2.isEmpty()) ||
                               (command_.module == ModuleNeed::UnlessAddressGiven && !o_.ip.isEmpty());
    if (!withoutModule) return std::nullopt;
    return command_.offline(o_, input_, *reporter_);
}

// The modules the run is for, in the order of their device paths (the order
// of the serial numbers given out and of the summary), their numbers planned.
std::optional<int> CliRun::chooseModules() {
    if (o_.simulate) {
        modules_.push_back({QStringLiteral("simulation"), 0, 0});
    } else if (std::optional<int> st = findModules()) {
        return st;
    }
    std::stable_sort(modules_.begin(), modules_.end(),
                     [](const ModuleEntry& a, const ModuleEntry& b) { return NaturalLess(a.path, b.path); });
    if (std::optional<int> st = checkOneAddressForMany()) return st;
    return planSerials();
}

std::optional<int> CliRun::findModules() {
    const std::vector<ModuleEntry> found = source_.enumerate();
    const QString unavailable = found.empty() ? source_.unavailableReason() : QString();
    if (!unavailable.isEmpty()) {
        reporter_->message(-1, unavailable);
        return kExitNoModule;
    }
    if (!o_.device.isEmpty()) {
        for (const ModuleEntry& e : found)
            if (SameDevicePath(e.path, o_.device)) modules_.push_back(e);
        if (modules_.empty()) {
            reporter_->message(-1, QStringLiteral("Модуль VELTRO-208 не найден: %1").arg(o_.device));
            return kExitNoModule;
        }
    } else if (found.empty()) {
        reporter_->message(-1, QStringLiteral("Модуль VELTRO-208 не найден."));
        return kExitNoModule;
    } else if (found.size() > 1 && !o_.all && !command_.everyModule) {
        QString text = QStringLiteral("Подключено несколько модулей; укажите один (--device ПУТЬ) или все (--all):");
        for (const ModuleEntry& e : found) text += QStringLiteral("\n  %1").arg(e.path);
        reporter_->message(-1, text);
        return kExitUsage;
    } else {
        modules_ = found;
    }
    return std::nullopt;
}

std::optional<int> CliRun::planSerials() {
    bool fixedSerial = false;
    for (const Step& step : o_.steps)
        fixedSerial = fixedSerial || FindCommand(step.command)->arguments == Arguments::SerialParts;
    fixedSerial = fixedSerial && o_.serialFrom < 0;
    if (fixedSerial && modules_.size() > 1) {
        reporter_->message(-1, QStringLiteral("Один серийный номер нельзя записать в несколько модулей; "
                                              "используйте --serial-from NNN."));
        return kExitUsage;
    }
    if (command_.wholeRun == nullptr) {
        std::vector<QString> devices;
        for (const ModuleEntry& e : modules_) devices.push_back(e.path);
        if (const int st = PlanSerials(o_, devices, log_, *reporter_, serials_); st != kExitOk) return st;
    }
    if (o_.serialFrom >= 0) {
        // The mapping, before any module is touched.
        for (size_t i = 0; i < modules_.size(); ++i)
            reporter_->message(-1, QStringLiteral("%1 → номер %2")
                                       .arg(modules_[i].path)
                                       .arg(o_.serialFrom + static_cast<int>(i), 3, 10, QLatin1Char('0')));
    }
    return std::nullopt;
}

// Every module's chain on a thread of its own; the reporter redraws now and
// then meanwhile. From here on an interrupt ends every chain at a safe point.
std::vector<ModuleResult> CliRun::runModules() {
    InstallInterruptHandlers();
    reporter_->setModules(static_cast<int>(modules_.size()));
    for (size_t i = 0; i < modules_.size(); ++i) reporter_->setLabel(static_cast<int>(i), modules_[i].path);
    NameClaims names;
    UnitsGate gate(named_, modules_.size());
    RunContext context{o_, source_, console_, *reporter_, settings_, names, input_, log_, named_, gate};
    std::vector<ModuleResult> results(modules_.size());
    std::atomic<size_t> running{modules_.size()};
    std::vector<std::thread> threads;
    threads.reserve(modules_.size());
    for (size_t i = 0; i < modules_.size(); ++i) {
        threads.emplace_back([&, i] {
            results[i] = runModule(context, i);
            --running;
        });
    }
    while (running.load() > 0) {
        reporter_->tick();
        std::this_thread::sleep_for(100ms);
    }
    for (std::thread& t : threads) t.join();
    return results;
}

// One module's chain, its log record and its result event.
ModuleResult CliRun::runModule(RunContext& context, size_t i) {
    const int slot = static_cast<int>(i);
    std::optional<int> number;
    if (o_.serialFrom >= 0) number = o_.serialFrom + slot;
    ModuleJob job(context, modules_[i], slot, number, serials_.serials[i], serials_.reserved[i]);
    ModuleResult r = job.run();
    r.attempt = 1 + log_.resultCount(r.serialAfter.isEmpty() ? r.serialBefore : r.serialAfter);
    if (log_.enabled()) {
        QString logError;
        if (!log_.append(r, logError)) {
            reporter_->message(slot, logError);
            if (r.status == kExitOk) {
                r.status = kExitBadFile;
                r.error = logError;
            }
        }
    }
    reporter_->result(slot, r);
    return r;
}

// The run's status: that of the first module, in device-path order, that
// failed; a run the operator stopped ends as such, whatever else failed.
int CliRun::summarise(const std::vector<ModuleResult>& results) {
    int status = kExitOk;
    for (const ModuleResult& r : results)
        if (status == kExitOk) status = r.status;
    for (const ModuleResult& r : results)
        if (r.interrupted) status = kExitInterrupted;
    reporter_->summary(results, status);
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
            json.summary({}, kExitUsage);
            return kExitUsage;
        }
        console.err(error + QStringLiteral("\nСправка: rkv210-cli --help\n"));
        return kExitUsage;
    }
    if (parsed->help) {
        console.out(HelpText());
        return kExitOk;
    }
    if (parsed->version) {
        console.out(QStringLiteral("rkv210-cli %1\n").arg(ProgramVersion()));
        return kExitOk;
    }
    return CliRun(*parsed, source, console, settings).exec();
}

}  // namespace rkv::cli
