// rkv210-cli's reading and configuration commands against the emulator and
// the simulated module: exit status, output, files and the module's records.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "app/config_file.h"
#include "app/parameter_map.h"
#include "cli/options.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/locale_guard.h"
#include "usb/usb_worker.h"

namespace rkv::test {
namespace {

using cli::kExitBadFile;
using cli::kExitModuleError;
using cli::kExitNoAccess;
using cli::kExitNoModule;
using cli::kExitOk;
using cli::kExitUsage;
using cli::kExitVerifyMismatch;

// --- command line -----------------------------------------------------------

struct BadLine {
    // The arguments as typed, starting from the command or option, and the exact refusal expected
    // from the parser.
    QStringList args;
    const char* message;
};

TEST(CliOptions, BadCommandLinesAreRefusedWithAReason) {
    // Covers a missing or unknown command, extra arguments, options given to a command they do not
    // belong to, forbidden combinations with then, --all and --json, and out-of-range numbers.
    const BadLine cases[] = {
        {{}, "Не указана команда."},
        {{"erase"}, "Неизвестная команда: erase"},
        {{"backup"}, "Команде backup нужно имя файла."},
        {{"status", "extra"}, "Лишний аргумент: extra"},
        {{"backup", "a.cfg", "--skip-same"}, "Опция --skip-same относится только к команде flash."},
        {{"status", "then"}, "Не указана команда."},
        {{"status", "then", "erase"}, "Неизвестная команда: erase"},
        {{"list", "then", "status"}, "Команду list нельзя сочетать с другими через then."},
        {{"serial", "22", "1", "7"}, "Команда serial доступна только в сервисном режиме (--service)."},
        {{"--service", "serial", "22", "1"}, "Команде serial нужны год, месяц и номер: serial ГГ ММ NNN."},
        {{"--service", "status", "--serial-from", "5"}, "Опция --serial-from относится только к команде serial."},
        {{"--service", "--serial-from", "1000", "serial", "22", "1"}, "Некорректный номер: 1000 (нужно целое число от 0 до 999)."},
        {{"--all", "backup", "-"}, "Опцию --all нельзя сочетать с выводом в стандартный вывод (-)."},
        {{"--json", "map", "-"}, "Опцию --json нельзя сочетать с выводом в стандартный вывод (-)."},
        {{"diff", "a.cfg", "b.cfg", "then", "status"},
         "Сравнение двух файлов (diff A.cfg B.cfg) нельзя сочетать с другими командами через then."},
        {{"backup", "a.cfg", "--only", "tins"}, "Опция --only относится только к команде restore."},
        {{"status", "then", "backup", "a.cfg", "--all-rows"}, "Опция --all-rows относится только к команде diff."},
        {{"restore", "a.cfg", "--only", ","}, "Опции --only нужен список групп."},
        {{"backup", "a.cfg", "--restore"}, "Опция --restore относится только к команде flash."},
        {{"status", "--device"}, "Опции --device нужно значение."},
        {{"status", "--device", "/dev/hidraw1", "--all"}, "Опцию --device нельзя сочетать с --all или --simulate."},
        {{"status", "--timeout", "0"}, "Некорректное время ожидания: 0 (нужно целое число секунд от 1 до 86400)."},
        {{"status", "--timeout", "5s"}, "Некорректное время ожидания: 5s (нужно целое число секунд от 1 до 86400)."},
        {{"status", "--verbose"}, "Неизвестная опция: --verbose"},
    };
    for (const BadLine& c : cases) {
        QString error;
        EXPECT_FALSE(cli::ParseOptions(c.args, error).has_value()) << c.args.join(' ').toStdString();
        // The message must match whole, so a changed wording fails here as well as a parse that
        // should have been refused.
        EXPECT_EQ(error, QString::fromUtf8(c.message)) << c.args.join(' ').toStdString();
    }
}

TEST(CliOptions, OptionsStandAnywhere) {
    QString error;
    // Global options, the command's file and its own options may come in any order around the
    // command name.
    const auto o = cli::ParseOptions({"--timeout", "7", "flash", "--all", "fw.rkv", "--restore"}, error);
    ASSERT_TRUE(o.has_value()) << error.toStdString();
    EXPECT_EQ(o->command, "flash");
    EXPECT_EQ(o->file, "fw.rkv");
    EXPECT_TRUE(o->all);
    EXPECT_TRUE(o->restore);
    EXPECT_EQ(o->timeoutSeconds, 7);
    // Without --simulate the parse leaves simulation off.
    EXPECT_FALSE(o->simulate);
}

class CliCommands : public CliFixture {};

TEST_F(CliCommands, BadCommandLineExitsWithTheUsageStatusAndTouchesNoModule) {
    modules.add();
    const CliRun r = run({"backup"});
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_TRUE(r.err.contains("Команде backup нужно имя файла.")) << r.err.toStdString();
    // Parsing fails before any module is opened, so the emulator counts no received report.
    EXPECT_EQ(modules[0].receivedCount(), 0u);
}

TEST_F(CliCommands, HelpIsRussianAndListsEveryCommandAndStatus) {
    const CliRun r = run({"--help"});
    EXPECT_EQ(r.status, kExitOk);
    for (const char* word : {"Использование", "list", "status", "backup", "restore", "map", "flash", "--device",
                             "--all", "--simulate", "--timeout", "--json", "--restore"})
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(word))) << word;
    // Each exit status must appear set off by two spaces on both sides, as a row of the status
    // table in the help.
    for (int status : {kExitUsage, kExitNoModule, kExitNoAccess, kExitBadFile, kExitModuleError, kExitVerifyMismatch})
        EXPECT_TRUE(r.out.contains(QStringLiteral("  %1  ").arg(status))) << status;
}

// --- list -------------------------------------------------------------------

TEST_F(CliCommands, ListShowsEachModuleWithIdentityVersionAndSerial) {
    // The first module keeps the emulator's defaults; the second is given device code 0x8A,
    // firmware 3.0 and serial number part 7.
    modules.add();
    ModuleEmulator& second = modules.add();
    second.setIdentity(1, 0x8A, 0x0300);
    {
        // Records are changed under the emulator's lock, the same lock recordsOf takes before
        // reading them.
        auto lk = second.lock();
        second.records().avsnc.fwMajor = 3;
        second.records().avsnc.fwMinor = 0;
        second.records().avsnc.serialNumber = 7;
    }
    const CliRun r = run({"list"});
    EXPECT_EQ(r.status, kExitOk) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    // One line per module, in the order the source enumerates them.
    ASSERT_EQ(lines.size(), 2) << r.out.toStdString();
    EXPECT_EQ(lines[0], "/dev/hidraw-emu0  0483:5750  VELTRO-208 (STM32F407)  ПО 2.1  серийный номер 2206042");
    // The number part is printed with three digits, so part 7 reads as 007 after the same year and
    // month prefix the first module shows.
    EXPECT_EQ(lines[1], "/dev/hidraw-emu1  0483:5750  VELTRO-208 (GD32F450)  ПО 3.0  серийный номер 2206007");
}

TEST_F(CliCommands, ListTellsOfAModuleWithoutAccessAndHowToGrantIt) {
    modules.add();
    modules.add().setNoPermission(true);
    const CliRun r = run({"list"});
    // One module without permission makes the whole listing exit kExitNoAccess, yet the readable
    // module is still listed in full and the other still gets a line.
    EXPECT_EQ(r.status, kExitNoAccess);
    EXPECT_TRUE(r.out.contains("/dev/hidraw-emu0  0483:5750  VELTRO-208 (STM32F407)")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("/dev/hidraw-emu1  0483:5750  нет доступа")) << r.out.toStdString();
    // The hint on how to grant access goes to standard error, apart from the listing.
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(kMsgNoPermission))) << r.err.toStdString();
}

TEST_F(CliCommands, NoModuleExitsWithItsOwnStatus) {
    // No module was added, so every command that needs one ends with the same single line on
    // standard error.
    for (const QStringList& args : {QStringList{"list"}, QStringList{"status"}, QStringList{"backup", "x.cfg"}}) {
        const CliRun r = run(args);
        EXPECT_EQ(r.status, kExitNoModule) << args.join(' ').toStdString();
        EXPECT_EQ(r.err, "Модуль VELTRO-208 не найден.\n");
    }
}

TEST_F(CliCommands, AModuleThatVanishedAfterTheListingIsNoModule) {
    // The module is enumerated but absent when opened, which must count as no module and not as a
    // module error.
    modules.add().setPresent(false);
    const CliRun r = run({"status"});
    EXPECT_EQ(r.status, kExitNoModule);
    EXPECT_TRUE(r.err.contains("Модуль VELTRO-208 не найден.")) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("имитации")) << "the window's question is not asked here";
}

TEST_F(CliCommands, AnotherDeviceIsAModuleError) {
    // A device code of 0x55 is refused as another device, and nothing is printed on standard
    // output.
    modules.add().setIdentity(1, 0x55, 0x0100);
    const CliRun r = run({"status"});
    EXPECT_EQ(r.status, kExitModuleError);
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(kMsgWrongDevice))) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
}

TEST_F(CliCommands, SeveralModulesNeedDeviceOrAll) {
    modules.add();
    modules.add();
    const CliRun r = run({"backup", file("a.cfg")});
    EXPECT_EQ(r.status, kExitUsage);
    // With two modules and neither --device nor --all the command is a usage error that names the
    // second module's path, touches neither module and creates no file.
    EXPECT_TRUE(r.err.contains("/dev/hidraw-emu1")) << r.err.toStdString();
    EXPECT_EQ(modules[0].receivedCount() + modules[1].receivedCount(), 0u);
    EXPECT_FALSE(QFile::exists(file("a.cfg")));
}

TEST_F(CliCommands, DeviceChoosesTheModule) {
    modules.add();
    ModuleEmulator& second = modules.add();
    {
        auto lk = second.lock();
        // -12600 s is minus three and a half hours, so the file shows which module was backed up.
        second.records().sntp.tzOffset = -12600;
    }
    const CliRun r = run({"--device", EmulatorSource::pathOf(1), "backup", file("b.cfg")});
    ASSERT_EQ(r.status, kExitOk) << r.err.toStdString();
    const QByteArray bytes = ReadBytes(file("b.cfg"));
    // A configuration file is 528 bytes; ConfigFileImage is copied from its start.
    ASSERT_EQ(bytes.size(), 528);
    ConfigFileImage image;
    std::memcpy(&image, bytes.constData(), sizeof image);
    EXPECT_EQ(image.sntp.tzOffset, -12600);
    EXPECT_EQ(modules[0].receivedCount(), 0u) << "the other module is not touched";

    // An unknown --device path is no module, and the message repeats the path.
    const CliRun missing = run({"--device", "/dev/hidraw-none", "status"});
    EXPECT_EQ(missing.status, kExitNoModule);
    EXPECT_TRUE(missing.err.contains("/dev/hidraw-none"));
}

// --- status -----------------------------------------------------------------

// The module's state in the result line of `status --json`.
QJsonObject StateOf(const QString& out) {
    // Returns the state object of the first line whose event is "result", or an empty object when
    // none is, which the JSON status check catches with isEmpty.
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        if (o["event"].toString() == "result") return o["state"].toObject();
    }
    return {};
}

TEST_F(CliCommands, StatusJsonCarriesTheModulesLiveState) {
    modules.add();
    test::InEachLocale([&] {
        // Run once per locale by InEachLocale, so the desktop's decimal separator cannot leak into
        // the JSON.
        const CliRun r = run({"status", "--json"});
        ASSERT_EQ(r.status, kExitOk) << r.err.toStdString();
        // Numbers with a point, as JSON has them, whatever the locale.
        EXPECT_TRUE(r.out.contains(QRegularExpression(QStringLiteral("\"battery\": *3\\.1[,}\\s]"))))
            << r.out.toStdString();
        const QJsonObject o = StateOf(r.out);
        ASSERT_FALSE(o.isEmpty()) << r.out.toStdString();
        EXPECT_EQ(o["device"].toString(), "/dev/hidraw-emu0");
        EXPECT_EQ(o["model"].toString(), "VELTRO-208 (STM32F407)");
        EXPECT_EQ(o["softwareCode"].toString(), "0x8101");
        EXPECT_EQ(o["firmware"].toString(), "2.1");
        EXPECT_EQ(o["serial"].toString(), "2206042");
        EXPECT_EQ(o["clock"].toString(), "2021-03-04T05:07:09");
        EXPECT_DOUBLE_EQ(o["battery"].toDouble(), 3.1);
        // DI1, DI3, DI5 closed (0x15).
        const QJsonArray di = o["di"].toArray();
        ASSERT_EQ(di.size(), 6);
        // Closed inputs are the even indexes 0, 2 and 4, which is 0x15 read bit by bit.
        for (int i = 0; i < 6; ++i) EXPECT_EQ(di[i].toBool(), i % 2 == 0) << "DI" << i + 1;
        const QJsonArray inputs = o["inputs"].toArray();
        ASSERT_EQ(inputs.size(), 10);
        EXPECT_EQ(inputs[0].toObject()["name"].toString(), "T1");
        EXPECT_EQ(inputs[4].toObject()["name"].toString(), "AI1");
        EXPECT_DOUBLE_EQ(inputs[9].toObject()["value"].toDouble(), 29.5);
        EXPECT_EQ(inputs[9].toObject()["adc"].toInt(), 1009);
        for (int i = 0; i < 10; ++i) EXPECT_EQ(inputs[i].toObject()["fault"].toBool(), i == 1) << i;  // faultBits 0x0002
        const QJsonArray outputs = o["outputs"].toArray();
        ASSERT_EQ(outputs.size(), 4);
        // AO4 shows 5.0 V for a DAC value of 400 in the emulator's default status.
        EXPECT_DOUBLE_EQ(outputs[3].toObject()["volts"].toDouble(), 5.0);
        EXPECT_EQ(outputs[3].toObject()["dac"].toInt(), 400);
        const QJsonObject net = o["network"].toObject();
        EXPECT_EQ(net["ip"].toString(), "10.0.0.7");
        EXPECT_EQ(net["mask"].toString(), "255.255.0.0");
        EXPECT_EQ(net["gateway"].toString(), "10.0.0.1");
        EXPECT_EQ(net["dns"].toString(), "10.0.0.2");
        // The MAC is printed as six upper-case hex pairs joined by colons.
        EXPECT_EQ(net["mac"].toString(), "00:1A:2B:3C:4D:5E");
    });
}

TEST_F(CliCommands, StatusTableShowsTheSameValues) {
    modules.add();
    test::InEachLocale([&] {
        const CliRun r = run({"status"});
        ASSERT_EQ(r.status, kExitOk) << r.err.toStdString();
        // The table lines carry fixed padding, so a changed column width fails these matches.
        for (const char* line : {"Модель:           VELTRO-208 (STM32F407)", "Версия ПО:        2.1",
                                 "Серийный номер:   2206042", "Часы модуля:      04.03.2021 05:07:09",
                                 "Батарейка:        3.10 V", "  DI1   замкнут", "  DI2   разомкнут",
                                 "  T2         21.50       1001  да", "  AI6        29.50       1009  нет",
                                 "  AO4         5.00        400", "  IP адрес:       10.0.0.7",
                                 "  MAC адрес:      00:1A:2B:3C:4D:5E"})
            EXPECT_TRUE(r.out.contains(QString::fromUtf8(line))) << line << "\n" << r.out.toStdString();
    });
}

TEST_F(CliCommands, StatusOfTheSimulatedModule) {
    // No emulator is added; the simulated module answers, names its device "simulation" and has
    // its own firmware and serial.
    const CliRun r = run({"--simulate", "status", "--json"});
    ASSERT_EQ(r.status, kExitOk) << r.err.toStdString();
    const QJsonObject o = StateOf(r.out);
    EXPECT_EQ(o["device"].toString(), "simulation");
    EXPECT_EQ(o["firmware"].toString(), "3.0");
    EXPECT_EQ(o["serial"].toString(), "2101001");
    EXPECT_EQ(o["model"].toString(), "VELTRO-208 (STM32F407)");
}

// --- backup, restore, map ------------------------------------------------------

TEST_F(CliCommands, BackupThenRestoreGivesTheSameRecords) {
    modules.add();
    // The records read before the backup are the reference for both the file's content and the
    // state after the restore.
    const ModuleEmulator::Records before = recordsOf(0);
    ASSERT_EQ(run({"backup", file("m.cfg")}).status, kExitOk);
    const QByteArray bytes = ReadBytes(file("m.cfg"));
    // 524 bytes of content followed by a 4-byte CRC of them, as the check on image.crc below
    // shows.
    ASSERT_EQ(bytes.size(), 528);
    ConfigFileImage image;
    std::memcpy(&image, bytes.constData(), sizeof image);
    EXPECT_EQ(image.softwareCode, 0x8101);
    // The header carries the module's software code and the version word that the damaged-file
    // case alters.
    EXPECT_EQ(image.version, 0x0100);
    EXPECT_TRUE(SameBytes(image.sntp, before.sntp));
    EXPECT_TRUE(SameBytes(image.wdr, before.wdr));
    EXPECT_TRUE(SameBytes(image.calibrate, before.calibrate));
    EXPECT_EQ(std::memcmp(image.comment, before.avsnc.comment, 48), 0);
    EXPECT_EQ(image.crc, Crc32(bytes.constData(), 524));

    // Someone changes the module; the restore puts the saved records back.
    {
        auto lk = modules[0].lock();
        ModuleEmulator::Records& m = modules[0].records();
        m.sntp.tzOffset = 0;
        m.wdr.linkLossTime = 99;
        m.calibrate.tIns.t[3].max = 1.0f;
        m.calibrate.aIns.a[5].correction = 7.0f;
        // PutFieldText writes a new comment into the identity record's fixed field.
        PutFieldText(m.avsnc.comment, "changed");
    }
    const CliRun r = run({"restore", file("m.cfg")});
    ASSERT_EQ(r.status, kExitOk) << r.err.toStdString();
    // The restore reports the write and then a passed read-back check on standard error.
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(kMsgWriteAllDone))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Проверка пройдена")) << r.err.toStdString();
    const ModuleEmulator::Records after = recordsOf(0);
    EXPECT_TRUE(SameBytes(after.sntp, before.sntp));
    EXPECT_TRUE(SameBytes(after.wdr, before.wdr));
    EXPECT_TRUE(SameBytes(after.calibrate.tIns, before.calibrate.tIns));
    EXPECT_TRUE(SameBytes(after.calibrate.aIns, before.calibrate.aIns));
    // Each record written from the file matches its value before the change, comment included.
    EXPECT_TRUE(SameBytes(after.avsnc, before.avsnc));
    // The network settings are the module's own, not the file's (all zero).
    EXPECT_TRUE(SameBytes(after.ethernet, before.ethernet));
    EXPECT_TRUE(SameBytes(after.appointments, before.appointments));
}

TEST_F(CliCommands, RestoreOfADamagedFileChangesNothing) {
    modules.add();
    ASSERT_EQ(run({"backup", file("m.cfg")}).status, kExitOk);
    QByteArray bytes = ReadBytes(file("m.cfg"));
    struct Damage {
        const char* name;
        QByteArray bytes;
        const char* message;
    };
    QByteArray flipped = bytes;
    // Flipping one bit in the content keeps the length right but no longer matches the stored CRC.
    flipped[100] = static_cast<char>(flipped[100] ^ 0x01);
    QByteArray version = bytes;
    // Byte 3 belongs to the version word; with it set to 2 the file reads as version 2.0 and is
    // refused.
    version[3] = 2;
    const Damage cases[] = {
        {"one byte changed", flipped, "Ошибка!\n Некорректный формат файла: "},
        {"short", bytes.left(527), "Ошибка!\n Некорректная длина файла: "},
        {"version", version, "Некорректная версия ПО файла конфигурации 2.0."},
    };
    for (const Damage& d : cases) {
        ASSERT_TRUE(WriteBytes(file("bad.cfg"), d.bytes));
        // The wire log is cleared and the report count taken per case, so each case is judged on
        // its own run.
        modules[0].clearWireLog();
        const size_t reportsBefore = modules[0].receivedCount();
        const ModuleEmulator::Records before = recordsOf(0);
        const CliRun r = run({"restore", file("bad.cfg")});
        EXPECT_EQ(r.status, kExitBadFile) << d.name;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(d.message))) << d.name << ": " << r.err.toStdString();
        // Every refusal happens while the file is read, before any report goes to the module.
        EXPECT_EQ(modules[0].receivedCount(), reportsBefore) << d.name << ": the module is not even opened";
        const ModuleEmulator::Records after = recordsOf(0);
        // The whole record set compares equal byte for byte.
        EXPECT_TRUE(SameBytes(before, after)) << d.name;
    }
    // A file that does not exist is a bad file too, refused with an opening error.
    const CliRun missing = run({"restore", file("none.cfg")});
    EXPECT_EQ(missing.status, kExitBadFile);
    EXPECT_TRUE(missing.err.contains("Ошибка при открытии файла: ")) << missing.err.toStdString();
}

TEST_F(CliCommands, AWriteTheModuleDroppedIsAVerifyMismatch) {
    modules.add();
    ASSERT_EQ(run({"backup", file("m.cfg")}).status, kExitOk);
    {
        auto lk = modules[0].lock();
        modules[0].records().wdr.linkLossTime = 99;
    }
    // The emulator drops the next WDR write, so the module keeps linkLossTime 99 and the read-back
    // after the restore finds the difference.
    modules[0].dropNextWrite(USB_WriteWDR);
    const CliRun r = run({"restore", file("m.cfg")});
    EXPECT_EQ(r.status, kExitVerifyMismatch) << r.err.toStdString();
    // The mismatch message names the record that differed.
    EXPECT_TRUE(r.err.contains("Проверка не пройдена: модуль хранит не то, что записано (выходы (WDR)).")) << r.err.toStdString();
    EXPECT_EQ(recordsOf(0).wdr.linkLossTime, 99);
}

TEST_F(CliCommands, MapWritesTheReportOfTheModulesRecords) {
    modules.add();
    // A Russian desktop's locale changes none of the map's numbers.
    RussianLocale russian;
    const CliRun r = run({"map", file("map.txt")});
    ASSERT_EQ(r.status, kExitOk) << r.err.toStdString();
    // The expected map is built from defaults, with each record the module returned copied over
    // it, then rendered by ParameterMapText.
    DeviceModel expected;
    ApplyDefaults(expected);
    const ModuleEmulator::Records m = recordsOf(0);
    expected.status = m.status;
    expected.ethernet = m.ethernet;
    expected.calibrate = m.calibrate;
    expected.avsnc = m.avsnc;
    expected.sntp = m.sntp;
    expected.wdr = m.wdr;
    expected.appointments = m.appointments;
    // The bytes must match exactly, so a number written with a comma would fail.
    EXPECT_EQ(ReadBytes(file("map.txt")), ParameterMapText(expected));
    // No temporary file or folder is left beside the map.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"map.txt"});
}

TEST_F(CliCommands, BackupToAFolderThatDoesNotExistIsABadFile) {
    modules.add();
    const CliRun r = run({"backup", file("missing/m.cfg")});
    // A path whose folder does not exist is refused as a bad file when the file is created.
    EXPECT_EQ(r.status, kExitBadFile);
    EXPECT_TRUE(r.err.contains("Ошибка при создании файла: ")) << r.err.toStdString();
}

TEST_F(CliCommands, AllBacksUpEveryModuleIntoItsOwnFile) {
    // Serial numbers 2206100, 2206101 and 2206100 again.
    const uint16_t serials[3] = {100, 101, 100};
    for (int i = 0; i < 3; ++i) {
        ModuleEmulator& m = modules.add();
        // The lock is held only while this module's records are set.
        auto lk = m.lock();
        m.records().avsnc.serialNumber = serials[i];
        // Offsets of 0, 3600 and 7200 s tell the files apart; module 1 has serial part 101, so its
        // file must hold 3600.
        m.records().sntp.tzOffset = 3600 * i;
    }
    // --all names each file by adding a dash and the serial number before the extension.
    const CliRun r = run({"--all", "backup", file("line.cfg")});
    ASSERT_EQ(r.status, kExitOk) << r.err.toStdString();
    // Only files are listed, so the temporary folder must hold exactly the three backups.
    QStringList files = QDir(dir.path()).entryList(QDir::Files);
    files.sort();
    ASSERT_EQ(files.size(), 3) << files.join(' ').toStdString();
    EXPECT_TRUE(files.contains("line-2206101.cfg"));
    EXPECT_TRUE(files.contains("line-2206100.cfg"));
    // Which of the two sharing 2206100 got the plain name depends on timing;
    // the other carries its device's name as well.
    const QString other = files.contains("line-2206100-hidraw-emu2.cfg") ? "line-2206100-hidraw-emu2.cfg"
                                                                         : "line-2206100-hidraw-emu0.cfg";
    // A serial shared by two modules gives one plain name and one with the last part of its device
    // path appended, so no backup overwrites another.
    EXPECT_TRUE(files.contains(other)) << files.join(' ').toStdString();
    ConfigFileImage image;
    std::memcpy(&image, ReadBytes(dir.filePath("line-2206101.cfg")).constData(), sizeof image);
    EXPECT_EQ(image.sntp.tzOffset, 3600);
    // The closing tally on standard error counts modules, successes and failures.
    EXPECT_TRUE(r.err.contains("Модулей: 3, успешно: 3, с ошибкой: 0")) << r.err.toStdString();
}

TEST_F(CliCommands, EveryCommandRunsOnTheSimulatedModule) {
    const CliRun list = run({"--simulate", "list"});
    EXPECT_EQ(list.status, kExitOk);
    // The simulated module lists under the name "simulation", the same device name its status
    // reports.
    EXPECT_TRUE(list.out.startsWith("simulation  ")) << list.out.toStdString();
    ASSERT_EQ(run({"--simulate", "backup", file("s.cfg")}).status, kExitOk);
    const QByteArray bytes = ReadBytes(file("s.cfg"));
    ASSERT_EQ(bytes.size(), 528);
    ConfigFileImage image;
    std::memcpy(&image, bytes.constData(), sizeof image);
    // The backup holds the simulated module's own records, not the emulator's.
    EXPECT_EQ(image.wdr.linkLossTime, 30) << "the simulated module's WDR record";
    const CliRun restore = run({"--simulate", "restore", file("s.cfg")});
    EXPECT_EQ(restore.status, kExitOk) << restore.err.toStdString();
    EXPECT_TRUE(restore.err.contains("Проверка пройдена"));
    const CliRun map = run({"--simulate", "map", file("s.txt")});
    EXPECT_EQ(map.status, kExitOk) << map.err.toStdString();
    // The map text is decoded from CP1251, the encoding it is written in, before the serial line
    // is searched.
    EXPECT_TRUE(DecodeCp1251(ReadBytes(file("s.txt"))).contains("Серийный номер: 2101001"));
}

}  // namespace
}  // namespace rkv::test
