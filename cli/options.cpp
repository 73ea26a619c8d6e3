/*
 * Turns the command-line words into a CliOptions in three passes. ReadWords splits the words into
 * steps at each "then", runs each option's apply function from the kOptions table and records
 * which options were given. FinishStep then takes each step's command and arguments from its
 * remaining words. CheckCombinations last refuses combinations of options and steps, and the first
 * refusal found sets `error`. Step-scope options belong to the step being read, and an option
 * naming a command is refused when no step runs that command. --help and --version end parsing
 * after the first pass.
 */
#include "cli/options.h"

#include <QLocale>
#include <charconv>
#include <set>

#include "cli/command_table.h"
#include "cli/diff_command.h"
#include "cli/netcheck_command.h"
#include "cli/records_command.h"
#include "model/parameter_catalogue.h"
#include "rules/parameter_values.h"

namespace rkv::cli {

namespace {

// A whole decimal number in [low, high], whatever the locale.
std::optional<int> WholeNumber(const QString& text, int low, int high) {
    // Parsed with from_chars, so there is no locale, no whitespace and no decimal mark:
    // WholeNumber("90", 1, 86400) gives 90, while "1.5" stops at '.' and " 5" stops at once, so
    // both are refused. Both bounds are inclusive.
    const QByteArray bytes = text.toLatin1();
    int value = 0;
    const char* end = bytes.constData() + bytes.size();
    const auto [ptr, ec] = std::from_chars(bytes.constData(), end, value);
    if (bytes.isEmpty() || ec != std::errc() || ptr != end || value < low || value > high) return std::nullopt;
    return value;
}

// --- the options' values ---

bool Flag(bool& into) {
    // Always succeeds, so giving a flag twice is the same as giving it once.
    into = true;
    return true;
}

bool NonEmpty(QString& into, const QString& value, const char* message, QString& error) {
    // An explicitly empty value such as --device "" is refused with the option's own message.
    if (value.isEmpty()) {
        error = QString::fromUtf8(message);
        return false;
    }
    into = value;
    return true;
}

bool ReadOnly(CliOptions& o, const QString& list, QString& error) {
    // SkipEmptyParts drops empty items: "a,,b" gives [a, b], and ",," gives an empty list, which
    // is refused below. Every key must be one of RestoreKeys.
    o.only = list.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& key : o.only) {
        if (!RestoreKeys().contains(key)) {
            error = QStringLiteral("Неизвестная группа параметров: %1 (допустимы: %2).")
                        .arg(key, RestoreKeys().join(QStringLiteral(", ")));
            return false;
        }
    }
    if (o.only.isEmpty()) {
        error = QStringLiteral("Опции --only нужен список групп.");
        return false;
    }
    return true;
}

bool ReadSerialFrom(CliOptions& o, const QString& text, QString& error) {
    // The upper bound is the largest whole value the serial-number parameter allows, and the
    // message names it.
    const std::optional<int> n = WholeNumber(text, 0, HighestWhole(ParamLimit::SerialNumber));
    if (!n) {
        error = QStringLiteral("Некорректный номер: %1 (нужно целое число от 0 до %2).")
                    .arg(text)
                    .arg(HighestWhole(ParamLimit::SerialNumber));
        return false;
    }
    o.serialFrom = *n;
    return true;
}

bool ReadTimeout(CliOptions& o, const QString& text, QString& error) {
    const std::optional<int> seconds = WholeNumber(text, 1, 86400);
    if (!seconds) {
        error = QStringLiteral("Некорректное время ожидания: %1 (нужно целое число секунд от 1 до 86400).").arg(text);
        return false;
    }
    o.timeoutSeconds = *seconds;
    return true;
}

bool ReadInterval(CliOptions& o, const QString& text, QString& error) {
    bool ok = false;
    // The point or the comma as the decimal mark, whatever the locale.
    const double seconds = QLocale::c().toDouble(QString(text).replace(QLatin1Char(','), QLatin1Char('.')), &ok);
    if (!ok || !(seconds >= 0.1 && seconds <= 86400)) {
        error = QStringLiteral("Некорректный интервал: %1 (нужно число секунд от 0.1 до 86400).").arg(text);
        return false;
    }
    o.intervalSeconds = seconds;
    return true;
}

bool ReadCount(CliOptions& o, const QString& text, QString& error) {
    bool ok = false;
    // Refused when it is not an integer or is below 1; there is no upper bound beyond what a long
    // long holds.
    const long long n = text.toLongLong(&ok);
    if (!ok || n < 1) {
        error = QStringLiteral("Некорректное число строк: %1 (нужно целое число от 1).").arg(text);
        return false;
    }
    o.count = n;
    return true;
}

bool ReadCsvFormat(CliOptions& o, const QString& name, QString& error) {
    // The name is looked up with CsvFormatNamed, and an empty result means an unknown name.
    // Whether --csv was also given is checked later, in CheckCombinations.
    o.csvFormat = CsvFormatNamed(name);
    if (!o.csvFormat) {
        error = QStringLiteral("Неизвестный формат CSV: %1 (нужно excel или plain).").arg(name);
        return false;
    }
    return true;
}

using O = CliOptions;
using S = Step;
using E = QString;
using V = QString;

// clang-format off
const std::vector<OptionSpec> kOptions = {
    {"--device", nullptr, "ПУТЬ", OptionScope::Run, nullptr,
     [](O& o, S&, const V& v, E& e) { return NonEmpty(o.device, v, "Опции --device нужен путь устройства.", e); },
     "работать с модулем по этому пути (например /dev/hidraw3)"},
    {"--all", nullptr, nullptr, OptionScope::Run, nullptr, [](O& o, S&, const V&, E&) { return Flag(o.all); },
     "выполнить команду на всех подключённых модулях одновременно;\n"
     "backup и map добавляют к имени файла серийный номер модуля"},
    {"--simulate", nullptr, nullptr, OptionScope::Run, nullptr,
     [](O& o, S&, const V&, E&) { return Flag(o.simulate); }, "работать с имитацией модуля, без устройства"},
    {"--timeout", nullptr, "СЕКУНДЫ", OptionScope::Run, nullptr,
     [](O& o, S&, const V& v, E& e) { return ReadTimeout(o, v, e); },
     "наибольшее ожидание очередного шага обмена (по умолчанию 90)"},
    {"--json", nullptr, nullptr, OptionScope::Run, nullptr, [](O& o, S&, const V&, E&) { return Flag(o.json); },
     "события в формате JSON Lines на стандартный вывод: progress,\n"
     "message, row (diff), result (по строке на модуль), summary"},
    {"--log", nullptr, "ПАПКА", OptionScope::Run, nullptr,
     [](O& o, S&, const V& v, E& e) { return NonEmpty(o.logDir, v, "Опции --log нужна папка.", e); },
     "дописать запись о каждом модуле в ПАПКА/<серийный номер>.jsonl"},
    {"--service", nullptr, nullptr, OptionScope::Run, nullptr,
     [](O& o, S&, const V&, E&) { return Flag(o.service); }, "сервисные команды (serial)"},
    {"--serial-from", nullptr, "NNN", OptionScope::Run, "serial",
     [](O& o, S&, const V& v, E& e) { return ReadSerialFrom(o, v, e); },
     "(serial с --all) номера NNN, NNN+1, ... по порядку путей устройств"},
    {"--force", nullptr, nullptr, OptionScope::Run, nullptr, [](O& o, S&, const V&, E&) { return Flag(o.force); },
     "(serial) записать номер, который журнал уже знает у другого модуля"},
    {"--interval", nullptr, "СЕКУНДЫ", OptionScope::Run, "monitor",
     [](O& o, S&, const V& v, E& e) { return ReadInterval(o, v, e); },
     "(monitor) не чаще одной строки за это время, от 0.1 до 86400;\n"
     "модуль сообщает состояние раз в 0.5 с, поэтому меньший\n"
     "интервал строк не учащает (об этом выводится сообщение)"},
    {"--count", nullptr, "N", OptionScope::Run, "monitor",
     [](O& o, S&, const V& v, E& e) { return ReadCount(o, v, e); }, "(monitor) завершить после N строк"},
    {"--csv", nullptr, "ФАЙЛ", OptionScope::Run, nullptr,
     [](O& o, S&, const V& v, E& e) { return NonEmpty(o.csv, v, "Опции --csv нужно имя файла.", e); },
     "(monitor, records) строки в файл CSV (UTF-8, \";\", десятичная\n"
     "запятая); строка попадает в файл целиком или не попадает вовсе"},
    {"--units", nullptr, "ФАЙЛ.csv", OptionScope::Run, nullptr,
     [](O& o, S&, const V& v, E& e) { return NonEmpty(o.units, v, "Опции --units нужно имя файла.", e); },
     "(set, restore) значения для каждого модуля по серийному номеру:\n"
     "таблица CSV (\";\" или \",\", UTF-8), первый столбец serial,\n"
     "остальные - имена параметров (ip, modbus-address, ...), столбец\n"
     "modbus-line - линия RS485; restore записывает строку модуля после\n"
     "файла; таблица проверяется целиком до начала работы с модулями"},
    {"--units-skip-missing", nullptr, nullptr, OptionScope::Run, nullptr,
     [](O& o, S&, const V&, E&) { return Flag(o.unitsSkipMissing); },
     "(--units) модуль, которого нет в таблице, не останавливает\n"
     "работу: ему записывается только общее"},
    {"--station", nullptr, "ИМЯ", OptionScope::Run, nullptr,
     [](O& o, S&, const V& v, E& e) { return NonEmpty(o.station, v, "Опции --station нужно имя.", e); },
     "имя рабочего места в результатах и журнале (по умолчанию имя\n"
     "компьютера)"},
    {"--operator", nullptr, "ИМЯ", OptionScope::Run, nullptr,
     [](O& o, S&, const V& v, E& e) { return NonEmpty(o.operatorName, v, "Опции --operator нужно имя.", e); },
     "имя оператора в результатах и журнале"},
    {"--version", nullptr, nullptr, OptionScope::Run, nullptr,
     [](O& o, S&, const V&, E&) { return Flag(o.version); }, "версия программы"},
    {"--help", "-h", nullptr, OptionScope::Run, nullptr, [](O& o, S&, const V&, E&) { return Flag(o.help); },
     "эта справка"},
    // Described with their commands.
    {"--restore", nullptr, nullptr, OptionScope::Step, "flash",
     [](O&, S& s, const V&, E&) { return Flag(s.restore); }, nullptr},
    {"--skip-same", nullptr, nullptr, OptionScope::Step, "flash",
     [](O&, S& s, const V&, E&) { return Flag(s.skipSame); }, nullptr},
    {"--all-rows", nullptr, nullptr, OptionScope::Run, "diff",
     [](O& o, S&, const V&, E&) { return Flag(o.allRows); }, nullptr},
    {"--only", nullptr, "ГРУППА[,ГРУППА]", OptionScope::Run, "restore",
     [](O& o, S&, const V& v, E& e) { return ReadOnly(o, v, e); }, nullptr},
    {"--csv-format", nullptr, "excel|plain", OptionScope::Run, nullptr,
     [](O& o, S&, const V& v, E& e) { return ReadCsvFormat(o, v, e); }, nullptr},
    {"--list", nullptr, nullptr, OptionScope::Run, "set", [](O& o, S&, const V&, E&) { return Flag(o.list); },
     nullptr},
    {"--since", nullptr, "ГГГГ-ММ-ДД", OptionScope::Run, "records",
     [](O& o, S&, const V& v, E& e) { return ReadSinceOption(v, o, e); }, nullptr},
    {"--ip", nullptr, "A.B.C.D[/NN]", OptionScope::Run, "netcheck",
     [](O& o, S&, const V& v, E& e) { return ReadIpOption(v, o, e); }, nullptr},
    {"--modbus-port", nullptr, "N", OptionScope::Run, "netcheck",
     [](O& o, S&, const V& v, E& e) { return ReadPortOption(v, o.modbusPort, e); }, nullptr},
    {"--bacnet-port", nullptr, "N", OptionScope::Run, "netcheck",
     [](O& o, S&, const V& v, E& e) { return ReadPortOption(v, o.bacnetPort, e); }, nullptr},
};
// clang-format on

const OptionSpec* FindOption(const QString& word) {
    // Linear search by full name or alias, taking the first match. It returns a pointer into the
    // static kOptions, so the pointers stay valid and can serve as set keys in Reading.
    for (const OptionSpec& row : kOptions)
        if (word == QLatin1String(row.name) || (row.alias && word == QLatin1String(row.alias))) return &row;
    return nullptr;
}

// The command line read word by word: the steps' words and the options given.
struct Reading {
    CliOptions o;
    // The three per-step vectors start with one entry for the first step and grow together at each
    // "then", so index i means the same step in each.
    std::vector<QStringList> positional{1};
    std::vector<Step> steps{1};
    std::vector<std::set<const OptionSpec*>> stepOptions{1};  // the step options each step was given
    std::set<const OptionSpec*> given;                        // every option given
};

bool ReadWords(const QStringList& args, Reading& r, QString& error) {
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // A trailing "then" leaves a step with no words, which FinishStep refuses as a missing
        // command.
        if (a == QLatin1String("then")) {
            r.positional.emplace_back();
            r.steps.emplace_back();
            r.stepOptions.emplace_back();
            continue;
        }
        if (const OptionSpec* row = FindOption(a)) {
            QString value;
            // An option that takes a value consumes the next word unchecked, so "--device --all"
            // sets the device path to "--all".
            if (row->valueName != nullptr) {
                if (i + 1 >= args.size()) {
                    error = QStringLiteral("Опции %1 нужно значение.").arg(a);
                    return false;
                }
                value = args[++i];
            }
            // A Step-scope option is applied to the step currently being read, the one before the
            // next "then". Such an option written before its command word still belongs to that
            // step.
            if (!row->apply(r.o, r.steps.back(), value, error)) return false;
            r.given.insert(row);
            if (row->scope == OptionScope::Step) r.stepOptions.back().insert(row);
        } else if (a.startsWith(QLatin1String("--")) || (a.startsWith(QLatin1Char('-')) && a.size() > 1)) {
            error = QStringLiteral("Неизвестная опция: %1").arg(a);
            return false;
        } else {
            r.positional.back() << a;
        }
    }
    return true;
}

// The words after a step's command, as its arguments say.
bool TakeArguments(Step& step, const CommandSpec& command, QStringList& positional, const CliOptions& o,
                   QString& error) {
    if (command.arguments == Arguments::File || command.arguments == Arguments::OneOrTwoFiles) {
        if (positional.isEmpty()) {
            error = QStringLiteral("Команде %1 нужно имя файла.").arg(step.command);
            return false;
        }
        // The second file is taken only for OneOrTwoFiles; when it is absent, step.file2 stays a
        // null string, and that is what separates "not given" from "" below.
        step.file = positional.takeFirst();
        if (command.arguments == Arguments::OneOrTwoFiles && !positional.isEmpty()) step.file2 = positional.takeFirst();
        // An empty word ("") is a name the user did not give; a second file
        // of diff that was not given at all stays null.
        if (step.file.isEmpty() || (!step.file2.isNull() && step.file2.isEmpty())) {
            error = QStringLiteral("Команде %1 нужно имя файла, а не пустая строка.").arg(step.command);
            return false;
        }
    }
    if (command.arguments == Arguments::SerialParts) {
        // With --serial-from, only year and month are taken (2 words), since the numbers come from
        // the counter; otherwise year, month and number (3). Extra words stay in positional and
        // FinishStep refuses them.
        const qsizetype want = o.serialFrom >= 0 ? 2 : 3;
        if (positional.size() < want) {
            error = o.serialFrom >= 0 ? QStringLiteral("Команде serial нужны год и месяц: serial ГГ ММ.")
                                      : QStringLiteral("Команде serial нужны год, месяц и номер: serial ГГ ММ NNN.");
            return false;
        }
        step.values = positional.mid(0, want);
        positional = positional.mid(want);
    }
    if (command.arguments == Arguments::Assignments) {
        // set takes every remaining word. No values is allowed only with --list or --units, and
        // --list with values is refused. Each word must pass ParseAssignment, which is given the
        // service flag.
        step.values = positional;
        positional.clear();
        if (step.values.isEmpty() && !o.list && o.units.isEmpty()) {
            error = QStringLiteral("Команде set нужны значения ИМЯ=ЗНАЧЕНИЕ (список имён: set --list).");
            return false;
        }
        if (!step.values.isEmpty() && o.list) {
            error = QStringLiteral("Опцию --list нельзя сочетать со значениями ИМЯ=ЗНАЧЕНИЕ.");
            return false;
        }
        for (const QString& word : step.values)
            if (!ParseAssignment(word, o.service, error)) return false;
    }
    return true;
}

// Checks one step's positional words into `step`.
bool FinishStep(Step& step, QStringList positional, const std::set<const OptionSpec*>& options, const CliOptions& o,
                QString& error) {
    // No positional words at all, as with only options or an empty step after "then", means no
    // command.
    if (positional.isEmpty()) {
        error = QStringLiteral("Не указана команда.");
        return false;
    }
    step.command = positional.takeFirst();
    const CommandSpec* command = FindCommand(step.command);
    if (command == nullptr) {
        error = QStringLiteral("Неизвестная команда: %1").arg(step.command);
        return false;
    }
    if (!TakeArguments(step, *command, positional, o, error)) return false;
    if (!positional.isEmpty()) {
        error = QStringLiteral("Лишний аргумент: %1").arg(positional.first());
        return false;
    }
    // Only Step-scope rows ever enter `options`, and each of them names a command. So "flash
    // --restore" passes, while "diff a.cfg --restore" is refused because --restore belongs to
    // flash.
    for (const OptionSpec& row : kOptions) {
        if (options.count(&row) != 0 && step.command != QLatin1String(row.command)) {
            error = QStringLiteral("Опция %1 относится только к команде %2.").arg(QLatin1String(row.name),
                                                                                   QLatin1String(row.command));
            return false;
        }
    }
    return true;
}

bool HasStep(const CliOptions& o, const char* command) {
    for (const Step& s : o.steps)
        if (s.command == QLatin1String(command)) return true;
    return false;
}

// The run options given that belong to `command`, when no step runs it:
// "Опция --all-rows относится только к команде diff." (the options of one
// command named together).
bool CheckScope(const Reading& r, const char* command, QString& error) {
    // When a step runs the command, its options are all allowed. Otherwise every Run option tied
    // to that command is named, and the check fails if any of them was given. For netcheck the
    // message lists all three: "--ip, --modbus-port и --bacnet-port", even if only one was given.
    if (HasStep(r.o, command)) return true;
    QStringList names;
    bool given = false;
    for (const OptionSpec& row : kOptions) {
        if (row.scope != OptionScope::Run || row.command == nullptr || qstrcmp(row.command, command) != 0) continue;
        names << QLatin1String(row.name);
        given = given || r.given.count(&row) != 0;
    }
    if (!given) return true;
    const QString list = names.size() == 1 ? names.front()
                                           : names.mid(0, names.size() - 1).join(QStringLiteral(", ")) +
                                                 QStringLiteral(" и ") + names.back();
    error = names.size() == 1 ? QStringLiteral("Опция %1 относится только к команде %2.").arg(list, QLatin1String(command))
                              : QStringLiteral("Опции %1 относятся только к команде %2.").arg(list, QLatin1String(command));
    return false;
}

// The steps of a chain together: what may not be chained, and what may not
// go to standard output.
bool CheckChain(const CliOptions& o, QString& error) {
    for (const Step& s : o.steps) {
        // Dereferenced without a check because FinishStep has already refused every unknown
        // command.
        const CommandSpec& command = *FindCommand(s.command);
        // Two files are compared before any module is opened, on their own.
        if (o.steps.size() > 1 && !s.file2.isEmpty()) {
            error = QStringLiteral("Сравнение двух файлов (diff A.cfg B.cfg) нельзя сочетать с другими командами через then.");
            return false;
        }
        // A command that is not chainable is refused only when the chain has more than one step;
        // alone it passes.
        if (o.steps.size() > 1 && !command.chainable) {
            error = QStringLiteral("Команду %1 нельзя сочетать с другими через then.").arg(s.command);
            return false;
        }
        // Only "-" as the file of a command that writes a configuration or a map counts as output
        // to standard output.
        const bool toStdout = s.file == QLatin1String("-") &&
                              (command.file == FileUse::WritesConfiguration || command.file == FileUse::WritesMap);
        if (o.all && toStdout) {
            error = QStringLiteral("Опцию --all нельзя сочетать с выводом в стандартный вывод (-).");
            return false;
        }
        // Standard output carries the JSON Lines and nothing else.
        if (o.json && toStdout) {
            error = QStringLiteral("Опцию --json нельзя сочетать с выводом в стандартный вывод (-).");
            return false;
        }
    }
    return true;
}

// The options of the run against its steps and each other.
bool CheckCombinations(const Reading& r, QString& error) {
    const CliOptions& o = r.o;
    // The checks run in this order and the first failure sets `error`. When several problems are
    // present, this order decides which message the user sees.
    if (!CheckChain(o, error) || !CheckScope(r, "diff", error) || !CheckScope(r, "restore", error)) return false;
    if (HasStep(o, "serial") && !o.service) {
        error = QStringLiteral("Команда serial доступна только в сервисном режиме (--service).");
        return false;
    }
    if (!CheckScope(r, "serial", error) || !CheckScope(r, "monitor", error) || !CheckScope(r, "set", error))
        return false;
    // --csv-format without --csv is refused even when monitor or records runs.
    if (o.csvFormat && o.csv.isEmpty()) {
        error = QStringLiteral("Опция --csv-format относится только к --csv.");
        return false;
    }
    if (!CheckScope(r, "records", error)) return false;
    if (!o.csv.isEmpty() && !HasStep(o, "monitor") && !HasStep(o, "records")) {
        error = QStringLiteral("Опция --csv относится только к командам monitor и records.");
        return false;
    }
    // Reached only when --csv passed the check above, so a given --csv always comes with monitor
    // or records here.
    if ((HasStep(o, "monitor") || HasStep(o, "records")) && o.json && !o.csv.isEmpty()) {
        error = QStringLiteral("Опции --csv и --json нельзя сочетать.");
        return false;
    }
    if (!o.units.isEmpty() && !HasStep(o, "set") && !HasStep(o, "restore")) {
        error = QStringLiteral("Опция --units относится только к командам set и restore.");
        return false;
    }
    if (o.unitsSkipMissing && o.units.isEmpty()) {
        error = QStringLiteral("Опция --units-skip-missing относится только к --units.");
        return false;
    }
    // --device chooses one real module, so it is refused next to --all or --simulate.
    if (!o.device.isEmpty() && (o.all || o.simulate)) {
        error = QStringLiteral("Опцию --device нельзя сочетать с --all или --simulate.");
        return false;
    }
    // netcheck's own scope comes first, then its own refusals: simulation, and --ip with --all.
    return CheckScope(r, "netcheck", error) && CheckNetcheckOptions(o, error);
}

}  // namespace

const std::vector<OptionSpec>& Options() { return kOptions; }

std::optional<CliOptions> ParseOptions(const QStringList& args, QString& error) {
    Reading r;
    if (!ReadWords(args, r, error)) return std::nullopt;
    // Returns before the steps are finished, so "--help" alone, with no command, succeeds. Options
    // read earlier are still checked, so "--help --timeout 0" fails.
    if (r.o.help || r.o.version) return r.o;
    for (size_t i = 0; i < r.steps.size(); ++i)
        if (!FinishStep(r.steps[i], r.positional[i], r.stepOptions[i], r.o, error)) return std::nullopt;
    // o.steps holds every step. The first step's command, file and restore flag are also copied to
    // the top-level fields.
    r.o.steps = r.steps;
    r.o.command = r.steps.front().command;
    r.o.file = r.steps.front().file;
    r.o.restore = r.steps.front().restore;
    if (!CheckCombinations(r, error)) return std::nullopt;
    return r.o;
}

}  // namespace rkv::cli
