/*
 * Holds the single table of rkv210-cli commands and the two lookups over it. Each entry gives the
 * name, the kind of arguments, how a file is used, when a module is needed, and two flags. It then
 * gives up to three entry points: a per-module step from command_steps.h, a function run without a
 * module, and a whole-run function, which only monitor fills. Last come help lines as pairs of a
 * usage line and a Russian description. A slot an entry does not use holds nullptr, so a caller
 * must check the slot it calls.
 */
#include "cli/command_table.h"

#include "cli/command_steps.h"
#include "cli/diff_command.h"
#include "cli/monitor.h"
#include "cli/netcheck_command.h"
#include "cli/records_command.h"

namespace rkv::cli {

namespace {

// Fits RunOfflineDiff to the offline slot's signature by passing the first parsed step. The
// options must hold at least one step, since front() on an empty list is undefined. The input
// bytes are passed on unchanged.
int OfflineDiff(const CliOptions& o, const QByteArray& input, Reporter& reporter) {
    return RunOfflineDiff(o.steps.front(), o, input, reporter);
}

// Fits the module-free netcheck run to the same signature. The input bytes are ignored, since the
// address comes from the options (the --ip form).
int OfflineNetcheck(const CliOptions& o, const QByteArray&, Reporter& reporter) {
    return RunNetcheckWithoutModule(o, reporter);
}

// clang-format off
const std::vector<CommandSpec> kCommands = {
    {"list", Arguments::None, FileUse::None, ModuleNeed::Always, false, true, ListStep, nullptr, nullptr,
     {{{"list",
        "подключённые модули: путь hidraw, идентификатор, версия ПО,\n"
        "серийный номер; \"нет доступа\", если модуль нельзя открыть"}}}},
    {"status", Arguments::None, FileUse::None, ModuleNeed::Always, true, false, StatusStep, nullptr, nullptr,
     {{{"status",
        "состояние модуля: модель, ПО, серийный номер, часы, батарейка,\n"
        "входы и выходы с признаками аварии, сетевые адреса"}}}},
    {"backup", Arguments::File, FileUse::WritesConfiguration, ModuleNeed::Always, true, false, BackupStep, nullptr,
     nullptr,
     {{{"backup ФАЙЛ.cfg",
        "прочитать все параметры и сохранить файл конфигурации\n"
        "(с сетевыми настройками модуля)"}}}},
    {"restore", Arguments::File, FileUse::ReadsConfiguration, ModuleNeed::Always, true, false, RestoreStep, nullptr,
     nullptr,
     {{{"restore ФАЙЛ.cfg",
        "загрузить файл конфигурации, записать его в модуль,\n"
        "прочитать обратно и сверить"},
       {"restore ФАЙЛ.cfg --only ГРУППА[,ГРУППА]",
        "записать из файла только параметры этих групп, и только\n"
        "изменившиеся записи; группы: clock (дата и время), tins (T1-T4),\n"
        "ains (AI1-AI6), comment (комментарий), network (Ethernet,\n"
        "Modbus RTU, BACnet/IP), outputs (выходы AO), descriptions\n"
        "(описания каналов)"}}}},
    {"diff", Arguments::OneOrTwoFiles, FileUse::ReadsConfiguration, ModuleNeed::UnlessSecondFile, true, false,
     DiffStep, OfflineDiff, nullptr,
     {{{"diff ФАЙЛ.cfg", "сравнить модуль с файлом конфигурации"},
       {"diff A.cfg B.cfg",
        "сравнить два файла (модуль не нужен; не сочетается с then)\n"
        "[--all-rows] все параметры, а не только отличающиеся;\n"
        "с --json строка JSON (\"event\":\"row\") на каждый параметр"}}}},
    {"history", Arguments::None, FileUse::None, ModuleNeed::Always, true, false, HistoryStep, nullptr, nullptr,
     {{{"history",
        "сохранённые конфигурации модуля (перед каждой записью в модуль\n"
        "его конфигурация сохраняется в папку данных пользователя);\n"
        "restore принимает путь к такой конфигурации"}}}},
    {"map", Arguments::File, FileUse::WritesMap, ModuleNeed::Always, true, false, MapStep, nullptr, nullptr,
     {{{"map ФАЙЛ.txt", "прочитать все параметры и записать карту параметров"}}}},
    {"flash", Arguments::File, FileUse::ReadsImage, ModuleNeed::Always, true, false, FlashStep, nullptr, nullptr,
     {{{"flash ФАЙЛ.rkv [--restore] [--skip-same]",
        "обновить ПО модуля; с --restore сохранить конфигурацию\n"
        "до обновления и записать её обратно после перезагрузки;\n"
        "с --skip-same не трогать модуль, у которого уже эта версия"}}}},
    {"set", Arguments::Assignments, FileUse::None, ModuleNeed::Always, true, false, SetStep, nullptr, nullptr,
     {{{"set ИМЯ=ЗНАЧЕНИЕ [ИМЯ=ЗНАЧЕНИЕ ...]",
        "записать параметры по именам (ip, modbus-address, t1.min, ...):\n"
        "значения проверяются, как на страницах программы (десятичная\n"
        "точка или запятая), до записи; записываются только изменившиеся\n"
        "записи, затем читаются обратно и сверяются; пароль BACnet -\n"
        "bacnet-password=@ФАЙЛ или bacnet-password=- (со стандартного\n"
        "ввода), он не выводится и не попадает в журнал"},
       {"set --list",
        "все имена параметров: группа, тип, диапазон, единица и значение\n"
        "в модуле"}}}},
    {"set-clock", Arguments::None, FileUse::None, ModuleNeed::Always, true, false, SetClockStep, nullptr, nullptr,
     {{{"set-clock", "установить часы модуля по часам компьютера"}}}},
    {"serial", Arguments::SerialParts, FileUse::None, ModuleNeed::Always, true, false, SerialStep, nullptr, nullptr,
     {{{"serial ГГ ММ NNN",
        "(с --service) записать серийный номер, как страница\n"
        "калибровки; с --all и --serial-from NNN номер не указывается"}}}},
    {"monitor", Arguments::None, FileUse::None, ModuleNeed::Always, false, false, nullptr, nullptr, RunMonitor,
     {{{"monitor [--interval СЕКУНДЫ] [--count N] [--csv ФАЙЛ [--csv-format excel|plain] | --json]",
        "строка на каждое чтение состояния (входы, выходы, батарейка,\n"
        "DI; обрыв датчика - пустое значение); Ctrl-C завершает\n"
        "с кодом 0, потеря связи с модулем - с кодом 6; --csv-format\n"
        "excel (\";\" и десятичная запятая, по умолчанию) или plain\n"
        "(\",\" и десятичная точка)"}}}},
    {"netcheck", Arguments::None, FileUse::None, ModuleNeed::UnlessAddressGiven, true, false, NetcheckStep,
     OfflineNetcheck, nullptr,
     {{{"netcheck [--ip A.B.C.D[/NN]] [--modbus-port N] [--bacnet-port N]",
        "проверить связь с модулем по сети: ПК в подсети модуля,\n"
        "ответ Modbus TCP (порт 502), ответ BACnet/IP на Who-Is\n"
        "(порт BACnet модуля); адрес и маска - из модуля, с --ip\n"
        "модуль не нужен (маска /24, если не указана); только\n"
        "запросы чтения и Who-Is одному адресу, без широковещания"}}}},
    {"records", Arguments::File, FileUse::None, ModuleNeed::Never, false, false, nullptr, RunRecords, nullptr,
     {{{"records ПАПКА [--since ГГГГ-ММ-ДД] [--csv ФАЙЛ [--csv-format excel|plain] | --json]",
        "сводка журнала (--log) для систем завода: строка на каждый модуль\n"
        "(его последний результат: серийный номер, время окончания UTC,\n"
        "рабочее место, оператор, попытка, результат, код, причина, ПО,\n"
        "SHA-256 образа, CRC конфигурации, записанные значения) и итог по\n"
        "результатам и причинам; неполная запись (журнал дописывается)\n"
        "пропускается и учитывается"}}}},
};
// clang-format on

}  // namespace

// The table is returned by reference in its written order, list first and records last.
const std::vector<CommandSpec>& Commands() { return kCommands; }

// Looks the name up by a linear scan, comparing it with each entry's Latin-1 name exactly and
// case-sensitively, so "Status" matches nothing. The first match wins. The returned pointer refers
// into the static table and stays valid for the whole run.
const CommandSpec* FindCommand(const QString& name) {
    for (const CommandSpec& c : kCommands)
        if (name == QLatin1String(c.name)) return &c;
    // An unknown or empty name gives nullptr, which the caller must handle before using the entry.
    return nullptr;
}

}  // namespace rkv::cli
