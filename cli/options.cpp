#include "cli/options.h"

#include <QLocale>
#include <charconv>

#include "cli/diff_command.h"
#include "cli/netcheck_command.h"
#include "model/parameter_catalogue.h"

namespace rkv::cli {

namespace {

bool TakesFile(const QString& command) {
    return command == QLatin1String("backup") || command == QLatin1String("restore") ||
           command == QLatin1String("map") || command == QLatin1String("flash") || command == QLatin1String("diff");
}

bool KnownCommand(const QString& command) {
    return TakesFile(command) || command == QLatin1String("list") || command == QLatin1String("status") ||
           command == QLatin1String("set-clock") || command == QLatin1String("serial") ||
           command == QLatin1String("monitor") || command == QLatin1String("history") ||
           command == QLatin1String("netcheck");
}

// A whole decimal number in [low, high], whatever the locale.
std::optional<int> WholeNumber(const QString& text, int low, int high) {
    const QByteArray bytes = text.toLatin1();
    int value = 0;
    const char* end = bytes.constData() + bytes.size();
    const auto [ptr, ec] = std::from_chars(bytes.constData(), end, value);
    if (bytes.isEmpty() || ec != std::errc() || ptr != end || value < low || value > high) return std::nullopt;
    return value;
}

// Checks one step's positional words into `step`.
bool FinishStep(Step& step, QStringList positional, const CliOptions& o, QString& error) {
    if (positional.isEmpty()) {
        error = QStringLiteral("Не указана команда.");
        return false;
    }
    step.command = positional.takeFirst();
    if (!KnownCommand(step.command)) {
        error = QStringLiteral("Неизвестная команда: %1").arg(step.command);
        return false;
    }
    if (TakesFile(step.command)) {
        if (positional.isEmpty()) {
            error = QStringLiteral("Команде %1 нужно имя файла.").arg(step.command);
            return false;
        }
        step.file = positional.takeFirst();
        if (step.command == QLatin1String("diff") && !positional.isEmpty()) step.file2 = positional.takeFirst();
        // An empty word ("") is a name the user did not give; a second file
        // of diff that was not given at all stays null.
        if (step.file.isEmpty() || (!step.file2.isNull() && step.file2.isEmpty())) {
            error = QStringLiteral("Команде %1 нужно имя файла, а не пустая строка.").arg(step.command);
            return false;
        }
    }
    if (step.command == QLatin1String("serial")) {
        const qsizetype want = o.serialFrom >= 0 ? 2 : 3;
        if (positional.size() < want) {
            error = o.serialFrom >= 0 ? QStringLiteral("Команде serial нужны год и месяц: serial ГГ ММ.")
                                      : QStringLiteral("Команде serial нужны год, месяц и номер: serial ГГ ММ NNN.");
            return false;
        }
        step.values = positional.mid(0, want);
        positional = positional.mid(want);
    }
    if (!positional.isEmpty()) {
        error = QStringLiteral("Лишний аргумент: %1").arg(positional.first());
        return false;
    }
    if (step.restore && step.command != QLatin1String("flash")) {
        error = QStringLiteral("Опция --restore относится только к команде flash.");
        return false;
    }
    if (step.skipSame && step.command != QLatin1String("flash")) {
        error = QStringLiteral("Опция --skip-same относится только к команде flash.");
        return false;
    }
    return true;
}

}  // namespace

std::optional<CliOptions> ParseOptions(const QStringList& args, QString& error) {
    CliOptions o;
    std::vector<QStringList> positional(1);
    std::vector<Step> steps(1);
    QString serialFromText;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&](QString& into) {
            if (i + 1 >= args.size()) {
                error = QStringLiteral("Опции %1 нужно значение.").arg(a);
                return false;
            }
            into = args[++i];
            return true;
        };
        if (a == QLatin1String("then")) {
            positional.emplace_back();
            steps.emplace_back();
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o.help = true;
        } else if (a == QLatin1String("--version")) {
            o.version = true;
        } else if (a == QLatin1String("--json")) {
            o.json = true;
        } else if (a == QLatin1String("--restore")) {
            steps.back().restore = true;
        } else if (a == QLatin1String("--skip-same")) {
            steps.back().skipSame = true;
        } else if (a == QLatin1String("--all-rows")) {
            o.allRows = true;
        } else if (a == QLatin1String("--only")) {
            QString list;
            if (!value(list)) return std::nullopt;
            o.only = list.split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (const QString& key : o.only) {
                if (!RestoreKeys().contains(key)) {
                    error = QStringLiteral("Неизвестная группа параметров: %1 (допустимы: %2).")
                                .arg(key, RestoreKeys().join(QStringLiteral(", ")));
                    return std::nullopt;
                }
            }
            if (o.only.isEmpty()) {
                error = QStringLiteral("Опции --only нужен список групп.");
                return std::nullopt;
            }
        } else if (a == QLatin1String("--all")) {
            o.all = true;
        } else if (a == QLatin1String("--simulate")) {
            o.simulate = true;
        } else if (a == QLatin1String("--service")) {
            o.service = true;
        } else if (a == QLatin1String("--force")) {
            o.force = true;
        } else if (a == QLatin1String("--log")) {
            if (!value(o.logDir)) return std::nullopt;
            if (o.logDir.isEmpty()) {
                error = QStringLiteral("Опции --log нужна папка.");
                return std::nullopt;
            }
        } else if (a == QLatin1String("--serial-from")) {
            if (!value(serialFromText)) return std::nullopt;
            const std::optional<int> n = WholeNumber(serialFromText, 0, HighestWhole(ParamLimit::SerialNumber));
            if (!n) {
                error = QStringLiteral("Некорректный номер: %1 (нужно целое число от 0 до %2).")
                            .arg(serialFromText).arg(HighestWhole(ParamLimit::SerialNumber));
                return std::nullopt;
            }
            o.serialFrom = *n;
        } else if (a == QLatin1String("--device")) {
            if (!value(o.device)) return std::nullopt;
            if (o.device.isEmpty()) {
                error = QStringLiteral("Опции --device нужен путь устройства.");
                return std::nullopt;
            }
        } else if (a == QLatin1String("--timeout")) {
            QString text;
            if (!value(text)) return std::nullopt;
            const std::optional<int> seconds = WholeNumber(text, 1, 86400);
            if (!seconds) {
                error = QStringLiteral("Некорректное время ожидания: %1 (нужно целое число секунд от 1 до 86400).")
                            .arg(text);
                return std::nullopt;
            }
            o.timeoutSeconds = *seconds;
        } else if (a == QLatin1String("--interval")) {
            QString text;
            if (!value(text)) return std::nullopt;
            bool ok = false;
            // The point or the comma as the decimal mark, whatever the locale.
            const double seconds = QLocale::c().toDouble(QString(text).replace(QLatin1Char(','), QLatin1Char('.')), &ok);
            if (!ok || !(seconds >= 0.1 && seconds <= 86400)) {
                error = QStringLiteral("Некорректный интервал: %1 (нужно число секунд от 0.1 до 86400).").arg(text);
                return std::nullopt;
            }
            o.intervalSeconds = seconds;
        } else if (a == QLatin1String("--count")) {
            QString text;
            if (!value(text)) return std::nullopt;
            bool ok = false;
            const long long n = text.toLongLong(&ok);
            if (!ok || n < 1) {
                error = QStringLiteral("Некорректное число строк: %1 (нужно целое число от 1).").arg(text);
                return std::nullopt;
            }
            o.count = n;
        } else if (a == QLatin1String("--csv")) {
            if (!value(o.csv)) return std::nullopt;
            if (o.csv.isEmpty()) {
                error = QStringLiteral("Опции --csv нужно имя файла.");
                return std::nullopt;
            }
        } else if (TakeNetcheckOption(args, i, o, error)) {
            if (!error.isEmpty()) return std::nullopt;
        } else if (a == QLatin1String("--csv-format")) {
            QString name;
            if (!value(name)) return std::nullopt;
            o.csvFormat = CsvFormatNamed(name);
            if (!o.csvFormat) {
                error = QStringLiteral("Неизвестный формат CSV: %1 (нужно excel или plain).").arg(name);
                return std::nullopt;
            }
        } else if (a.startsWith(QLatin1String("--")) || (a.startsWith(QLatin1Char('-')) && a.size() > 1)) {
            error = QStringLiteral("Неизвестная опция: %1").arg(a);
            return std::nullopt;
        } else {
            positional.back() << a;
        }
    }
    if (o.help || o.version) return o;
    for (size_t i = 0; i < steps.size(); ++i)
        if (!FinishStep(steps[i], positional[i], o, error)) return std::nullopt;
    o.steps = steps;
    o.command = steps.front().command;
    o.file = steps.front().file;
    o.restore = steps.front().restore;

    bool hasSerial = false, hasDiff = false, hasRestore = false;
    for (const Step& s : o.steps) {
        hasDiff = hasDiff || s.command == QLatin1String("diff");
        hasRestore = hasRestore || s.command == QLatin1String("restore");
        // Two files are compared before any module is opened, on their own.
        if (o.steps.size() > 1 && !s.file2.isEmpty()) {
            error = QStringLiteral("Сравнение двух файлов (diff A.cfg B.cfg) нельзя сочетать с другими командами через then.");
            return std::nullopt;
        }
        if (o.steps.size() > 1 && s.command == QLatin1String("list")) {
            error = QStringLiteral("Команду list нельзя сочетать с другими через then.");
            return std::nullopt;
        }
        const bool toStdout = s.file == QLatin1String("-") &&
                              (s.command == QLatin1String("backup") || s.command == QLatin1String("map"));
        if (o.all && toStdout) {
            error = QStringLiteral("Опцию --all нельзя сочетать с выводом в стандартный вывод (-).");
            return std::nullopt;
        }
        // Standard output carries the JSON Lines and nothing else.
        if (o.json && toStdout) {
            error = QStringLiteral("Опцию --json нельзя сочетать с выводом в стандартный вывод (-).");
            return std::nullopt;
        }
        hasSerial = hasSerial || s.command == QLatin1String("serial");
    }
    if (o.allRows && !hasDiff) {
        error = QStringLiteral("Опция --all-rows относится только к команде diff.");
        return std::nullopt;
    }
    if (!o.only.isEmpty() && !hasRestore) {
        error = QStringLiteral("Опция --only относится только к команде restore.");
        return std::nullopt;
    }
    if (hasSerial && !o.service) {
        error = QStringLiteral("Команда serial доступна только в сервисном режиме (--service).");
        return std::nullopt;
    }
    if (o.serialFrom >= 0 && !hasSerial) {
        error = QStringLiteral("Опция --serial-from относится только к команде serial.");
        return std::nullopt;
    }
    const bool monitor = o.command == QLatin1String("monitor");
    bool monitorStep = false;
    for (const Step& s : o.steps) monitorStep = monitorStep || s.command == QLatin1String("monitor");
    if (monitorStep && o.steps.size() > 1) {
        error = QStringLiteral("Команду monitor нельзя сочетать с другими через then.");
        return std::nullopt;
    }
    if (!monitor && (o.intervalSeconds > 0 || o.count > 0 || !o.csv.isEmpty())) {
        error = QStringLiteral("Опции --interval, --count и --csv относятся только к команде monitor.");
        return std::nullopt;
    }
    if (o.csvFormat && o.csv.isEmpty()) {
        error = QStringLiteral("Опция --csv-format относится только к --csv.");
        return std::nullopt;
    }
    if (monitor && o.json && !o.csv.isEmpty()) {
        error = QStringLiteral("Опции --csv и --json нельзя сочетать.");
        return std::nullopt;
    }
    if (!o.device.isEmpty() && (o.all || o.simulate)) {
        error = QStringLiteral("Опцию --device нельзя сочетать с --all или --simulate.");
        return std::nullopt;
    }
    if (!CheckNetcheckOptions(o, error)) return std::nullopt;
    return o;
}

}  // namespace rkv::cli
