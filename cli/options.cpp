#include "cli/options.h"

#include "cli/diff_command.h"

namespace rkv::cli {

namespace {

bool TakesFile(const QString& command) {
    return command == QLatin1String("backup") || command == QLatin1String("restore") ||
           command == QLatin1String("map") || command == QLatin1String("flash") || command == QLatin1String("diff");
}

bool KnownCommand(const QString& command) {
    return TakesFile(command) || command == QLatin1String("list") || command == QLatin1String("status") ||
           command == QLatin1String("history");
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
        if (o.command == QLatin1String("diff") && !positional.isEmpty()) o.file2 = positional.takeFirst();
    }
    if (!positional.isEmpty()) {
        error = QStringLiteral("Лишний аргумент: %1").arg(positional.first());
        return std::nullopt;
    }
    if (o.json && o.command != QLatin1String("status") && o.command != QLatin1String("diff")) {
        error = QStringLiteral("Опция --json относится только к командам status и diff.");
        return std::nullopt;
    }
    if (o.restore && o.command != QLatin1String("flash")) {
        error = QStringLiteral("Опция --restore относится только к команде flash.");
        return std::nullopt;
    }
    if (o.allRows && o.command != QLatin1String("diff")) {
        error = QStringLiteral("Опция --all-rows относится только к команде diff.");
        return std::nullopt;
    }
    if (!o.only.isEmpty() && o.command != QLatin1String("restore")) {
        error = QStringLiteral("Опция --only относится только к команде restore.");
        return std::nullopt;
    }
    if (!o.device.isEmpty() && (o.all || o.simulate)) {
        error = QStringLiteral("Опцию --device нельзя сочетать с --all или --simulate.");
        return std::nullopt;
    }
    return o;
}

}  // namespace rkv::cli
