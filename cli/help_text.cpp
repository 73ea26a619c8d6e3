// The help of rkv210-cli, made from the command and option tables between a
// fixed head and tail.
#include <QStringList>

#include "cli/cli.h"
#include "cli/command_table.h"
#include "cli/options.h"

namespace rkv::cli {

namespace {

// The column where the descriptions begin, and the longest syntax that
// still has its description on the same line.
constexpr int kTextColumn = 23;
// With the two leading spaces, a 19-character syntax ends at column 21 and still leaves two spaces
// before column 23.
constexpr int kLongestInline = 19;

// "  syntax    text" with the text's further lines under its first.
QString HelpEntryText(const QString& syntax, const char* text) {
    // Every line of the text after its first is indented by this many spaces, so it sits under the
    // first.
    const QString indent(kTextColumn, QLatin1Char(' '));
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    QString out = QStringLiteral("  ") + syntax;
    // For example, a 25-character syntax puts its text on the next line, at the column; "--json"
    // is followed by 23 - 2 - 6 = 15 spaces.
    if (syntax.size() > kLongestInline)
        out += QLatin1Char('\n') + indent;
    else
        out += QString(kTextColumn - 2 - syntax.size(), QLatin1Char(' '));
    // Each newline in the text becomes a newline plus the indent, and the entry always ends with a
    // newline.
    out += lines.join(QLatin1Char('\n') + indent) + QLatin1Char('\n');
    return out;
}

QString OptionSyntax(const OptionSpec& row) {
    QString syntax = QLatin1String(row.name);
    // Pieces that are null are left out. For example, name "--x", value name "N" and alias "-x"
    // give "--x N, -x".
    if (row.valueName != nullptr) syntax += QLatin1Char(' ') + QString::fromUtf8(row.valueName);
    if (row.alias != nullptr) syntax += QStringLiteral(", ") + QLatin1String(row.alias);
    return syntax;
}

const char* const kHead =
    "Использование: rkv210-cli [ОПЦИИ] КОМАНДА [ФАЙЛ] [then КОМАНДА [ФАЙЛ] ...]\n"
    "\n"
    "Настройка и обновление модулей расширения VELTRO-208 из командной строки.\n"
    "\n"
    "Команды:\n";

const char* const kMiddle =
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
    "Опции:\n";

const char* const kTail =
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
    "Ошибка записи в стандартный вывод (диск заполнен, канал закрыт) - код 5.\n";

}  // namespace

QString HelpText() {
    QString text = QString::fromUtf8(kHead);
    // Commands appear in the order Commands() returns them, and each command shows every help
    // entry that has a syntax.
    for (const CommandSpec& command : Commands())
        for (const HelpEntry& entry : command.help)
            if (entry.syntax != nullptr) text += HelpEntryText(QString::fromUtf8(entry.syntax), entry.text);
    // The middle text separates the commands from the options and introduces the option list.
    text += QString::fromUtf8(kMiddle);
    for (const OptionSpec& option : Options())
        if (option.help != nullptr) text += HelpEntryText(OptionSyntax(option), option.help);
    // The tail follows the options, so the help ends with the exit statuses.
    return text + QString::fromUtf8(kTail);
}

}  // namespace rkv::cli
