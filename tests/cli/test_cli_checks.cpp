// The smaller checks of a production run: file names and files refused with
// their cause, a configuration from the other microcontroller, JSON for
// every refusal, the monitor's interval against the status period, and the
// help and manual pages listing what the tool does.
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <sys/stat.h>

#include "cli/options.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/locale_guard.h"

namespace rkv::test {
namespace {

using cli::kExitBadFile;
using cli::kExitDifferent;
using cli::kExitOk;
using cli::kExitUsage;

// Parses the output line by line; a line that is not a JSON object fails the expectation and still
// adds an empty object, so indexes keep matching the output lines.
std::vector<QJsonObject> JsonOf(const QString& out) {
    std::vector<QJsonObject> lines;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
        const QJsonDocument d = QJsonDocument::fromJson(line.toUtf8());
        EXPECT_TRUE(d.isObject()) << line.toStdString();
        lines.push_back(d.object());
    }
    return lines;
}

TEST(CliOptionsChecks, AnEmptyFileNameIsRefusedByTheParser) {
    // Each command line ends in an empty file name, including one after "then" and the second name
    // of diff, and all must fail in the parser with the same ending.
    const QStringList cases[] = {{"backup", ""},  {"restore", ""},       {"diff", ""}, {"diff", "a.cfg", ""},
                                 {"map", ""},     {"flash", ""},         {"status", "then", "backup", ""}};
    for (const QStringList& args : cases) {
        QString error;
        EXPECT_FALSE(cli::ParseOptions(args, error).has_value()) << args.join(' ').toStdString();
        EXPECT_TRUE(error.endsWith(QStringLiteral("нужно имя файла, а не пустая строка."))) << error.toStdString();
    }
}

class CliChecks : public CliFixture {};

TEST_F(CliChecks, AFileThatCannotBeReadIsNamedWithItsCauseBeforeAnyModule) {
    modules.add();
    // A folder, a FIFO, a device and a missing path: each reaches a different refusal cause.
    ASSERT_TRUE(QDir().mkpath(file("folder.cfg")));
    // mkfifo makes a named pipe with owner read and write, a path that exists yet is no regular
    // file.
    ASSERT_EQ(::mkfifo(file("fifo.cfg").toLocal8Bit().constData(), 0600), 0);
    const struct {
        QString path;
        const char* cause;
    } targets[] = {{file("folder.cfg"), "это папка"},
                   {file("fifo.cfg"), "это канал (FIFO), а не обычный файл"},
                   {QStringLiteral("/dev/null"), "это устройство, а не обычный файл"},
                   {file("missing.cfg"), "нет такого файла или папки"}};
    for (const char* command : {"restore", "diff"}) {
        for (const auto& t : targets) {
            const CliRun r = run({QString::fromUtf8(command), t.path});
            EXPECT_EQ(r.status, kExitBadFile) << command << " " << t.path.toStdString();
            EXPECT_TRUE(r.err.contains(QStringLiteral("Ошибка при открытии файла: %1\n%2").arg(t.path, QString::fromUtf8(t.cause))))
                << r.err.toStdString();
        }
    }
    // The second file of a comparison without a module too.
    const CliRun two = run({"diff", file("missing.cfg"), file("folder.cfg")});
    EXPECT_EQ(two.status, kExitBadFile);
    EXPECT_TRUE(two.err.contains(QStringLiteral("нет такого файла или папки")));
    // Not one report reached the emulator over all the runs, so every file check happens before
    // the module is opened.
    EXPECT_EQ(modules[0].receivedCount(), 0u);
}

TEST_F(CliChecks, RestoringAFileFromTheOtherMicrocontrollerWarnsAsDiffDoes) {
    ModuleEmulator& gd = modules.add();
    // The same emulator reports device code 0x8A for the backup and 0x81 for the restore, so the
    // file comes from the other microcontroller while the records stay the same.
    gd.setIdentity(1, 0x8A, 0x0201);
    ASSERT_EQ(run({"backup", file("gd.cfg")}).status, kExitOk);
    gd.setIdentity(1, 0x81, 0x0201);
    const CliRun r = run({"restore", file("gd.cfg")});
    // The mismatch only warns: the restore still exits with kExitOk.
    EXPECT_EQ(r.status, kExitOk) << r.err.toStdString();
    const QString warning = QStringLiteral(
        "Внимание: файл сохранён с модуля на микроконтроллере GD32F450, а этот модуль построен на STM32F407.");
    EXPECT_TRUE(r.err.contains(warning)) << r.err.toStdString();
    // A file of the module's own microcontroller: no warning.
    ASSERT_EQ(run({"backup", file("stm.cfg")}).status, kExitOk);
    EXPECT_FALSE(run({"restore", file("stm.cfg")}).err.contains(QStringLiteral("Внимание")));
}

TEST_F(CliChecks, WithJsonARefusedCommandLineIsAMessageAndASummary) {
    // A missing file name, an unknown command and a timeout of 0: each is a usage error before any
    // module is needed.
    const QStringList cases[] = {{"--json", "restore"}, {"--json", "nosuch"}, {"--json", "--timeout", "0", "status"}};
    for (const QStringList& args : cases) {
        const CliRun r = run(args);
        EXPECT_EQ(r.status, kExitUsage);
        // Under --json nothing goes to standard error; the refusal is a message line with a null
        // device followed by a summary carrying the exit status.
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        const auto lines = JsonOf(r.out);
        ASSERT_EQ(lines.size(), 2u) << r.out.toStdString();
        EXPECT_EQ(lines[0]["event"].toString(), "message");
        EXPECT_TRUE(lines[0]["device"].isNull());
        EXPECT_FALSE(lines[0]["text"].toString().isEmpty());
        EXPECT_EQ(lines[1]["event"].toString(), "summary");
        EXPECT_EQ(lines[1]["exitStatus"].toInt(), kExitUsage);
    }
}

TEST_F(CliChecks, TwoFilesThatDifferAreCountedInTheJsonSummary) {
    ModuleEmulator& m = modules.add();
    ASSERT_EQ(run({"backup", file("a.cfg")}).status, kExitOk);
    {
        auto lk = m.lock();
        // Changing one calibration bound under the emulator's lock makes b.cfg differ from a.cfg;
        // a.cfg against itself must count 0 and exit kExitOk, against b.cfg count 1 and exit
        // kExitDifferent.
        m.records().calibrate.tIns.t[0].min = -40.0f;
    }
    ASSERT_EQ(run({"backup", file("b.cfg")}).status, kExitOk);
    const struct {
        const char* second;
        int status;
        int different;
    } cases[] = {{"a.cfg", kExitOk, 0}, {"b.cfg", kExitDifferent, 1}};
    for (const auto& c : cases) {
        const CliRun r = run({"--json", "diff", file("a.cfg"), file(c.second)});
        EXPECT_EQ(r.status, c.status) << r.out.toStdString();
        const QJsonObject summary = JsonOf(r.out).back();
        EXPECT_EQ(summary["event"].toString(), "summary");
        EXPECT_EQ(summary["different"].toInt(), c.different) << c.second;
        EXPECT_EQ(summary["failed"].toInt(), 0);
    }
}

TEST_F(CliChecks, AnIntervalBelowTheStatusPeriodIsSaid) {
    modules.add();
    InEachLocale([&] {
        CapturingConsole console;
        cli::RunSettings settings;  // the program's own 10 ms tick: a status read every 0.5 s
        // The interval is typed with a comma; it is accepted in each locale and lies below the 0.5
        // s status period, so the warning appears while the run still succeeds.
        const int status = cli::RunCli({"monitor", "--count", "1", "--interval", "0,2"}, modules, console, settings);
        EXPECT_EQ(status, kExitOk);
        EXPECT_TRUE(console.errText().contains(QStringLiteral("Модуль сообщает состояние раз в 0.5 с: строки идут не чаще.")))
            << console.errText().toStdString();
        CapturingConsole slower;
        // An interval equal to the period gives no warning, so only a shorter one is reported.
        ASSERT_EQ(cli::RunCli({"monitor", "--count", "1", "--interval", "0.5"}, modules, slower, settings), kExitOk);
        EXPECT_FALSE(slower.errText().contains(QStringLiteral("Модуль сообщает"))) << slower.errText().toStdString();
    });
}

TEST(CliHelp, TheHelpAndBothManualPagesListEveryCommandAndMonitorsOptions) {
    // The help text must hold each command and option at the start of an indented line, which the
    // leading newline and two spaces in every word enforce.
    const QString help = cli::HelpText();
    for (const char* word : {"\n  monitor ", "\n  diff ", "\n  history ", "\n  --interval ", "\n  --count ", "\n  --csv ",
                             "\n  set ИМЯ=ЗНАЧЕНИЕ", "\n  set --list", "\n  --units ", "\n  --units-skip-missing"})
        EXPECT_TRUE(help.contains(QString::fromUtf8(word))) << word;
    for (const char* page : {"/packaging/man/rkv210-cli.1", "/packaging/man/ru/rkv210-cli.1"}) {
        // Both manual pages are read from the source tree; in roff text a hyphen is written "\-",
        // hence the escaped option names.
        const QString text = QString::fromUtf8(ReadBytes(QStringLiteral(RKV210_SOURCE_DIR) + QString::fromUtf8(page)));
        ASSERT_FALSE(text.isEmpty()) << page;
        for (const char* word : {"monitor", "\\-\\-interval", "\\-\\-count", "\\-\\-csv", "diff", "history", "130",
                                 "set \\-\\-list", "bacnet\\-password=@", "\\-\\-units", "\\-\\-units\\-skip\\-missing",
                                 "modbus\\-line"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(word))) << page << ": " << word;
    }
}

}  // namespace
}  // namespace rkv::test
