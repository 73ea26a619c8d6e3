#include "cli/options.h"

#include <QLocale>

namespace rkv::cli {

namespace {

bool TakesFile(const QString& command) {
    return command == QLatin1String("backup") || command == QLatin1String("restore") ||
           command == QLatin1String("map") || command == QLatin1String("flash");
}

bool KnownCommand(const QString& command) {
    return TakesFile(command) || command == QLatin1String("list") || command == QLatin1String("status") ||
           command == QLatin1String("monitor");
}

}  // namespace

std::optional<CliOptions> ParseOptions(const QStringList& args, QString& error) {
    CliOptions o;
    QStringList positional;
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
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o.help = true;
        } else if (a == QLatin1String("--json")) {
            o.json = true;
        } else if (a == QLatin1String("--restore")) {
            o.restore = true;
        } else if (a == QLatin1String("--all")) {
            o.all = true;
        } else if (a == QLatin1String("--simulate")) {
            o.simulate = true;
        } else if (a == QLatin1String("--device")) {
            if (!value(o.device)) return std::nullopt;
            if (o.device.isEmpty()) {
                error = QStringLiteral("Опции --device нужен путь устройства.");
                return std::nullopt;
            }
        } else if (a == QLatin1String("--timeout")) {
            QString text;
            if (!value(text)) return std::nullopt;
            bool ok = false;
            const int seconds = text.toInt(&ok);
            if (!ok || seconds < 1 || seconds > 86400) {
                error = QStringLiteral("Некорректное время ожидания: %1 (нужно целое число секунд от 1 до 86400).")
                            .arg(text);
                return std::nullopt;
            }
            o.timeoutSeconds = seconds;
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
        } else if (a.startsWith(QLatin1String("--")) || (a.startsWith(QLatin1Char('-')) && a.size() > 1)) {
            error = QStringLiteral("Неизвестная опция: %1").arg(a);
            return std::nullopt;
        } else {
            positional << a;
        }
    }
    if (o.help) return o;
    if (positional.isEmpty()) {
        error = QStringLiteral("Не указана команда.");
        return std::nullopt;
    }
    o.command = positional.takeFirst();
    if (!KnownCommand(o.command)) {
        error = QStringLiteral("Неизвестная команда: %1").arg(o.command);
        return std::nullopt;
    }
    if (TakesFile(o.command)) {
        if (positional.isEmpty()) {
            error = QStringLiteral("Команде %1 нужно имя файла.").arg(o.command);
            return std::nullopt;
        }
        o.file = positional.takeFirst();
    }
    if (!positional.isEmpty()) {
        error = QStringLiteral("Лишний аргумент: %1").arg(positional.first());
        return std::nullopt;
    }
    const bool monitor = o.command == QLatin1String("monitor");
    if (!monitor && (o.intervalSeconds > 0 || o.count > 0 || !o.csv.isEmpty())) {
        error = QStringLiteral("Опции --interval, --count и --csv относятся только к команде monitor.");
        return std::nullopt;
    }
    if (monitor && o.json && !o.csv.isEmpty()) {
        error = QStringLiteral("Опции --csv и --json нельзя сочетать.");
        return std::nullopt;
    }
    if (o.json && o.command != QLatin1String("status") && !monitor) {
        error = QStringLiteral("Опция --json относится только к команде status.");
        return std::nullopt;
    }
    if (o.restore && o.command != QLatin1String("flash")) {
        error = QStringLiteral("Опция --restore относится только к команде flash.");
        return std::nullopt;
    }
    if (!o.device.isEmpty() && (o.all || o.simulate)) {
        error = QStringLiteral("Опцию --device нельзя сочетать с --all или --simulate.");
        return std::nullopt;
    }
    return o;
}

}  // namespace rkv::cli
