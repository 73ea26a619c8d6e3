// rkv210-cli diff and restore --only, against the module emulator.
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <csignal>
#include <map>
#include <thread>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "operations/config_compare.h"
#include "operations/config_history.h"
#include "support/fake_prompts.h"
#include "cli_write_fixture.h"
#include "model/commands.h"

namespace rkv::test {
namespace {

// An empty subclass of CliWriteFixture, so every test below runs with that fixture's setup and
// helpers under its own suite name.
class CliDiff : public CliWriteFixture {};

// Two edits to a copy of the sample give exactly two differing rows: diff exits 0 when nothing
// differs and 1 when any row does, and it prints the count line last.
TEST_F(CliDiff, TwoEqualFilesExitZeroAndDifferentOnesOne) {
    const Configuration a = SampleConfiguration();
    Configuration b = a;
    // Index 2 is the third analogue input, shown as AI3, so its MAX row reads 14.00 in A against
    // 20.00 in B.
    b.aIns.a[2].max = 20.0f;
    // -12600 seconds is -3.5 hours, which the table prints as -3:30 against A's +3:00.
    b.sntp.tzOffset = -12600;
    const QString pa = writeConfig("a.cfg", a);
    const QString pb = writeConfig("b.cfg", b);

    // A file compared with itself differs nowhere, so the status is 0 and the output opens
    // straight with the zero count, with no header.
    const CliRun same = run({"diff", pa, pa});
    EXPECT_EQ(same.status, 0) << same.err.toStdString();
    EXPECT_TRUE(same.out.startsWith(QStringLiteral("Отличается: 0 из "))) << same.out.toStdString();

    const CliRun differ = run({"diff", pa, pb});
    EXPECT_EQ(differ.status, 1) << differ.err.toStdString();
    // SkipEmptyParts keeps the trailing newline from adding an empty entry to the count checked
    // next.
    const QStringList lines = differ.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Header, two group lines, two rows, the count.
    ASSERT_EQ(lines.size(), 6) << differ.out.toStdString();
    // The header line names both compared paths.
    EXPECT_TRUE(lines[0].contains(pa) && lines[0].contains(pb));
    // A leading "* " marks a differing row, and " +\\|" accepts any column padding before each
    // separator.
    EXPECT_TRUE(differ.out.contains(QRegularExpression(QStringLiteral("\\* Часовой пояс +\\| \\+3:00 +\\| -3:30"))))
        << differ.out.toStdString();
    EXPECT_TRUE(differ.out.contains(QRegularExpression(QStringLiteral("\\* AI3: MAX +\\| 14.00 +\\| 20.00"))));
    // The count line comes last and counts the two changed rows.
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("Отличается: 2 из ")));
    {
        // The same table, with points, under the Russian locale.
        RussianDesktop russian;
        // Under RussianDesktop the output must match the one above byte for byte, so the decimal
        // point does not turn into the locale's comma.
        const CliRun again = run({"diff", pa, pb});
        EXPECT_EQ(again.status, 1);
        EXPECT_EQ(again.out, differ.out);
    }
}

// A file whose network section is all zeros counts as having no network settings: a note goes
// above the table and the network rows are left out of the comparison.
TEST_F(CliDiff, AFileWithoutNetworkSettingsIsSaidAboveTheTable) {
    // Saved before any load: an all-zero network section.
    Configuration a = SampleConfiguration();
    // Zeroes the whole ethernet record so no field of it is left set.
    std::memset(&a.ethernet, 0, sizeof a.ethernet);
    Configuration b = SampleConfiguration();
    // B's only change is in the network section, so once that section is skipped nothing is left
    // to differ.
    b.ethernet.rtuAddress = 9;
    const QString pa = writeConfig("a.cfg", a);
    const QString pb = writeConfig("b.cfg", b);
    const QString note = QStringLiteral("Файл %1 не содержит сетевых настроек: они не сравниваются").arg(pa);

    const CliRun r = run({"diff", pa, pb});
    // The status is 0 because the only change sits in the section that is not compared.
    EXPECT_EQ(r.status, 0) << "all zero stays absent: nothing to compare";
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // An equal comparison prints no header or rows, so only the note and the count line remain.
    ASSERT_EQ(lines.size(), 2) << r.out.toStdString();
    EXPECT_EQ(lines[0], note);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Отличается: 0 из ")));

    // Either side; both files with their settings say nothing.
    const CliRun swapped = run({"diff", pb, pa});
    // The note names whichever file lacks the settings, on either side, and stands on its own
    // line.
    EXPECT_TRUE(swapped.out.startsWith(note + QLatin1Char('\n'))) << swapped.out.toStdString();
    // With network settings on both sides no note is printed at all.
    EXPECT_FALSE(run({"diff", pb, pb}).out.contains(QStringLiteral("сетевых настроек")));
}

TEST_F(CliDiff, JsonGivesOneObjectPerRow) {
    const Configuration a = SampleConfiguration();
    Configuration b = a;
    // The sensor type of the second temperature input (index 1, reported as t2.type and "T2") is
    // the only change that gets compared.
    b.tIns.t[1].sensorType = 11;
    std::memset(&b.ethernet, 0, sizeof b.ethernet);  // no network settings in B
    const QString pa = writeConfig("a.cfg", a);
    const QString pb = writeConfig("b.cfg", b);

    // --json replaces the table with one JSON object per line.
    const CliRun r = run({"diff", "--json", pa, pb});
    EXPECT_EQ(r.status, 1);
    // In JSON mode nothing at all goes to standard error.
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    // The note that B holds no network settings, the row, then the run's
    // summary: the event stream of every command.
    QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
    // takeFirst removes the note, so lines[0] and lines[1] below are the row and the summary.
    const QJsonObject note = QJsonDocument::fromJson(lines.takeFirst().toUtf8()).object();
    EXPECT_EQ(note.value("event").toString(), QStringLiteral("message"));
    // device is null because both sides are files, not a module.
    EXPECT_TRUE(note.value("device").isNull());
    EXPECT_EQ(note.value("text").toString(),
              QStringLiteral("Файл %1 не содержит сетевых настроек: они не сравниваются").arg(pb));
    const QJsonObject o = QJsonDocument::fromJson(lines[0].toUtf8()).object();
    EXPECT_EQ(o.value("event").toString(), QStringLiteral("row"));
    EXPECT_TRUE(o.value("device").isNull());
    EXPECT_EQ(o.value("parameter").toString(), QStringLiteral("T2: Тип датчика"));
    EXPECT_EQ(o.value("group").toString(), QStringLiteral("Датчики температуры (Tx)"));
    EXPECT_EQ(o.value("key").toString(), QStringLiteral("tins"));
    EXPECT_EQ(o.value("name").toString(), QStringLiteral("t2.type"));
    // a and b hold the display texts of the two values, not the raw sensor codes.
    EXPECT_EQ(o.value("a").toString(), QStringLiteral("Pt1000 (1,385)"));
    EXPECT_EQ(o.value("b").toString(), QStringLiteral("DS18B20"));
    EXPECT_TRUE(o.value("differs").toBool());
    const QJsonObject summary = QJsonDocument::fromJson(lines[1].toUtf8()).object();
    EXPECT_EQ(summary.value("event").toString(), QStringLiteral("summary"));
    // The summary repeats the exit status the run ends with.
    EXPECT_EQ(summary.value("exitStatus").toInt(), 1);

    // --all-rows emits a row for every catalogue parameter, equal or not.
    const CliRun all = run({"diff", "--json", "--all-rows", pa, pb});
    QStringList every = all.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(every.isEmpty());
    // takeLast and takeFirst strip the summary and the note, so only row lines are left to count.
    EXPECT_TRUE(every.takeLast().contains(QStringLiteral("\"event\":\"summary\"")));
    ASSERT_FALSE(every.isEmpty());
    EXPECT_TRUE(every.takeFirst().contains(QStringLiteral("не содержит сетевых настроек")));
    // There is one row per entry of ParameterCatalogue(), no more and no fewer.
    ASSERT_EQ(every.size(), static_cast<qsizetype>(ParameterCatalogue().size()));
    int absent = 0;
    for (const QString& line : every) {
        QJsonParseError error;
        // Each row is parsed with an error report, so a malformed line fails the test instead of
        // becoming an empty object.
        const QJsonObject row = QJsonDocument::fromJson(line.toUtf8(), &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        EXPECT_EQ(row.value("event").toString(), QStringLiteral("row"));
        // A row's name is accepted only when ParameterIndexById finds it at index 0 or above.
        EXPECT_GE(ParameterIndexById(row.value("name").toString()), 0) << line.toStdString();
        // Network rows have a null value on B, which lacks network settings, and never count as
        // differing.
        if (row.value("key").toString() == QLatin1String("network")) {
            EXPECT_TRUE(row.value("b").isNull());
            EXPECT_FALSE(row.value("differs").toBool());
            ++absent;
        }
    }
    // Twelve rows of the catalogue belong to the network group, and all of them came out absent on
    // B.
    EXPECT_EQ(absent, 12);
}

TEST_F(CliDiff, ADamagedFileIsABadFile) {
    const QString pa = writeConfig("a.cfg", SampleConfiguration());
    QByteArray bytes = ReadBytes(pa);
    // Flipping the lowest bit of byte 60 is enough for the file to be rejected as badly formatted.
    bytes[60] = static_cast<char>(bytes[60] ^ 1);
    const QString pb = file("broken.cfg");
    ASSERT_TRUE(WriteBytes(pb, bytes));
    const CliRun r = run({"diff", pa, pb});
    EXPECT_EQ(r.status, cli::kExitBadFile);
    // The format error names the damaged file by its path.
    EXPECT_TRUE(r.err.contains(QStringLiteral("Некорректный формат файла: %1").arg(pb))) << r.err.toStdString();
    // A file that does not exist gets the same bad-file status as a damaged one.
    EXPECT_EQ(run({"diff", pa, file("none.cfg")}).status, cli::kExitBadFile);
}

// With a single path, diff compares the attached module against that file.
TEST_F(CliDiff, TheModuleAgainstAFile) {
    addSampleModule();
    Configuration file = SampleConfiguration();
    // The module's own output calibration.
    std::memcpy(file.aoCal, recordsOf(0).calibrate.aoCal, sizeof file.aoCal);
    const QString same = writeConfig("same.cfg", file);
    // With the module's calibration copied in, the sample file matches the sample module and diff
    // exits 0.
    const CliRun r0 = run({"diff", same});
    EXPECT_EQ(r0.status, 0) << r0.err.toStdString() << r0.out.toStdString();

    // The module holds 30 seconds, so this row will read "30 сек" against "45 сек".
    file.wdr.linkLossTime = 45;
    file.softwareCode = 0x8A01;  // saved from the other variant
    const QString other = writeConfig("other.cfg", file);
    // A file saved from another software variant is still compared: the run exits 1 for the
    // differing row rather than with a bad-file status, and the variant mismatch is reported on
    // standard error.
    const CliRun r1 = run({"diff", other});
    EXPECT_EQ(r1.status, 1) << r1.err.toStdString();
    EXPECT_TRUE(r1.out.contains(QRegularExpression(QStringLiteral("\\* Время отсутствия связи +\\| 30 сек +\\| 45 сек"))))
        << r1.out.toStdString();
    // The module side of the table is labelled as the module rather than by a path.
    EXPECT_TRUE(r1.out.contains(QStringLiteral("В модуле")));
    EXPECT_TRUE(r1.err.contains(QStringLiteral("GD32F450"))) << r1.err.toStdString();
}

// --all runs diff against each attached module in turn, each against the same file.
TEST_F(CliDiff, EveryModuleAgainstOneFile) {
    addSampleModule();
    addSampleModule();
    Configuration file = SampleConfiguration();
    file.wdr.linkLossTime = 45;
    const CliRun r = run({"--all", "diff", writeConfig("plant.cfg", file)});
    EXPECT_EQ(r.status, 1);
    // Each of the two modules prints its own table with the differing row, and standard error
    // carries one "differs" line per module.
    EXPECT_EQ(r.out.count(QStringLiteral("* Время отсутствия связи")), 2) << r.out.toStdString();
    EXPECT_EQ(r.err.count(QStringLiteral(": отличается")), 2) << r.err.toStdString();
}

TEST_F(CliDiff, EveryModuleAgainstOneFileAsJsonLines) {
    addSampleModule();
    addSampleModule();
    Configuration file = SampleConfiguration();
    // The calibration copy leaves linkLossTime as the only difference, which the loop below relies
    // on, since every row event must be that parameter.
    std::memcpy(file.aoCal, recordsOf(0).calibrate.aoCal, sizeof file.aoCal);
    file.wdr.linkLossTime = 45;
    const CliRun r = run({"--all", "--json", "diff", writeConfig("plant.cfg", file)});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    // rows counts row events per device and results counts result events per device, both keyed by
    // the device field.
    std::map<QString, int> rows, results;
    QJsonObject summary;
    for (const QString& line : r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        const QString event = o.value("event").toString();
        if (event == QLatin1String("row")) {
            EXPECT_EQ(o.value("parameter").toString(), QStringLiteral("Время отсутствия связи"));
            EXPECT_EQ(o.value("a").toString(), QStringLiteral("30 сек"));
            EXPECT_EQ(o.value("b").toString(), QStringLiteral("45 сек"));
            // A module's rows come before its result line.
            EXPECT_EQ(results.count(o.value("device").toString()), 0u);
            ++rows[o.value("device").toString()];
        } else if (event == QLatin1String("result")) {
            EXPECT_EQ(o.value("exitStatus").toInt(), 1);
            ++results[o.value("device").toString()];
        } else if (event == QLatin1String("summary")) {
            summary = o;
        }
    }
    // Both modules produced rows under distinct device names.
    EXPECT_EQ(rows.size(), 2u);
    // Each module has exactly one row and exactly one result.
    for (const auto& [device, n] : rows) {
        EXPECT_EQ(n, 1) << device.toStdString();
        EXPECT_EQ(results[device], 1) << device.toStdString();
    }
    // Different modules are neither successes nor failures.
    EXPECT_EQ(summary.value("modules").toInt(), 2);
    EXPECT_EQ(summary.value("succeeded").toInt(), 0);
    // Both modules land in the different bucket, so succeeded and failed both stay at 0.
    EXPECT_EQ(summary.value("different").toInt(), 2);
    EXPECT_EQ(summary.value("failed").toInt(), 0);
    EXPECT_EQ(summary.value("exitStatus").toInt(), 1);

    // In text mode the same counts are printed as one summary line on standard error.
    const CliRun text = run({"--all", "diff", writeConfig("plant.cfg", file)});
    EXPECT_TRUE(text.err.contains(QStringLiteral("Модулей: 2, успешно: 0, отличается: 2, с ошибкой: 0")))
        << text.err.toStdString();
}

TEST_F(CliDiff, DiffAsAStepOfAChain) {
    ModuleEmulator& e = addSampleModule();
    // Logging lets WriteCommands list every write command that reached the emulator.
    e.setLogging(true);
    Configuration file = SampleConfiguration();
    std::memcpy(file.aoCal, recordsOf(0).calibrate.aoCal, sizeof file.aoCal);
    file.wdr.linkLossTime = 45;
    const QString path = writeConfig("plant.cfg", file);

    // A difference ends the chain before the restore.
    const CliRun stopped = run({"diff", path, "then", "restore", path, "--only", "outputs"});
    // diff's status 1 stops the chain for this module, so restore sends no write and linkLossTime
    // stays at the module's 30.
    EXPECT_EQ(stopped.status, 1) << stopped.err.toStdString();
    EXPECT_TRUE(stopped.err.contains(QStringLiteral("Следующие шаги для этого модуля не выполняются.")));
    EXPECT_TRUE(WriteCommands(e).empty());
    EXPECT_EQ(recordsOf(0).wdr.linkLossTime, 30);

    // Written, then compared equal.
    const CliRun written = run({"restore", path, "--only", "outputs", "then", "diff", path});
    EXPECT_EQ(written.status, 0) << written.err.toStdString() << written.out.toStdString();
    // --only outputs sends just the USB_WriteWDR record, which carries linkLossTime, and the diff
    // that follows finds nothing left to differ.
    EXPECT_EQ(WriteCommands(e), std::vector<int>{USB_WriteWDR});
    EXPECT_TRUE(written.out.startsWith(QStringLiteral("Отличается: 0 из "))) << written.out.toStdString();
}

TEST_F(CliDiff, FilesFromStandardInput) {
    const Configuration a = SampleConfiguration();
    Configuration b = a;
    b.aIns.a[2].max = 20.0f;
    const QString pa = writeConfig("a.cfg", a);
    const QByteArray bytes = ReadBytes(writeConfig("b.cfg", b));
    // "-" reads the second file from standard input, fed here with the bytes of b.cfg; false keeps
    // the run from acting as if standard output were a terminal.
    const CliRun r = run({"diff", pa, "-"}, false, bytes);
    EXPECT_EQ(r.status, 1) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QRegularExpression(QStringLiteral("\\* AI3: MAX +\\| 14.00 +\\| 20.00"))))
        << r.out.toStdString();
    // Damaged bytes on standard input are named as standard input.
    QByteArray broken = bytes;
    // The same one-bit flip at byte 60 as in ADamagedFileIsABadFile.
    broken[60] = static_cast<char>(broken[60] ^ 1);
    const CliRun bad = run({"diff", pa, "-"}, false, broken);
    EXPECT_EQ(bad.status, cli::kExitBadFile);
    // With no path to show, the error names standard input instead.
    EXPECT_TRUE(bad.err.contains(QStringLiteral("стандартный ввод"))) << bad.err.toStdString();
}

TEST_F(CliDiff, RestoreOnlyWritesOnlyTheNamedGroups) {
    ModuleEmulator& e = addSampleModule();
    e.setLogging(true);
    // A snapshot of the module taken before the restore, so the untouched records can be compared
    // against it later.
    const ModuleEmulator::Records before = recordsOf(0);
    Configuration file = SampleConfiguration();
    file.tIns.t[2].max = 150.0f;
    file.sntp.tzOffset = 0;       // clock: not named, stays
    file.ethernet.ip[3] = 42;     // network: not named, stays
    const QString path = writeConfig("plant.cfg", file);

    // --only tins restricts the write to the temperature input group, so only the t[2].max change
    // goes out and the other two edits stay in the file.
    const CliRun r = run({"restore", path, "--only", "tins"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // Exactly one parameter is reported as written and verified.
    EXPECT_TRUE(r.err.contains(QStringLiteral("Записано параметров: 1"))) << r.err.toStdString();
    EXPECT_EQ(WriteCommands(e), std::vector<int>{USB_WriteTIns});
    const ModuleEmulator::Records after = recordsOf(0);
    // The emulator keeps the temperature inputs inside its calibrate record.
    EXPECT_EQ(after.calibrate.tIns.t[2].max, 150.0f);
    EXPECT_EQ(after.sntp.tzOffset, before.sntp.tzOffset);
    EXPECT_TRUE(SameBytes(after.ethernet, before.ethernet));

    // Clearing the log makes the next WriteCommands list only the second run's writes.
    e.clearWireLog();
    // Two groups named at once, comma-separated; each adds its own write command.
    const CliRun net = run({"restore", path, "--only", "network,clock"});
    EXPECT_EQ(net.status, 0) << net.err.toStdString();
    EXPECT_EQ(WriteCommands(e), (std::vector<int>{USB_WriteEthernet, USB_WriteSNTP}));
    EXPECT_EQ(recordsOf(0).ethernet.ip[3], 42);
    EXPECT_EQ(recordsOf(0).sntp.tzOffset, 0);
}

#ifndef _WIN32
// Ctrl-C while the selective write runs: the record under way is written
// whole, no verification follows, and the module's result says where the run
// stopped (before, the write went on to its end and the run ended 0).
TEST_F(CliDiff, RestoreOnlyStopsBetweenTwoRecordsOnAnInterrupt) {
    // Each report to the module takes 5 ms, which stretches the write out long enough for the
    // watcher to interrupt it between records.
    ModuleEmulator& e = addSampleModule();
    e.setDelayPerReport(std::chrono::milliseconds(5));
    const ModuleEmulator::Records before = recordsOf(0);
    Configuration file = SampleConfiguration();
    file.tIns.t[2].max = 150.0f;
    file.sntp.tzOffset = 0;
    const QString path = writeConfig("plant.cfg", file);
    // Ctrl-C once the module holds the first record of the write.
    std::atomic<bool> done{false};
    // The watcher polls the emulator every millisecond and sends SIGINT to this process as soon as
    // t[2].max reads 150, that is, once the temperature record has been written.
    std::thread watcher([&] {
        while (!done.load()) {
            if (recordsOf(0).calibrate.tIns.t[2].max == 150.0f) {
                ::kill(::getpid(), SIGINT);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const CliRun r = run({"--json", "restore", path, "--only", "tins,clock"});
    // done lets the watcher exit if that value never appears, so join cannot hang.
    done.store(true);
    watcher.join();
    // 130 is the exit status of an interrupted run.
    EXPECT_EQ(r.status, 130) << r.out.toStdString();
    QJsonObject result;
    for (const QByteArray& line : r.out.toUtf8().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        // Only the last result event is kept, which is the module's outcome.
        if (o["event"].toString() == "result") result = o;
    }
    EXPECT_EQ(result["result"].toString(), "interrupted") << r.out.toStdString();
    EXPECT_EQ(result["interruptedStep"].toString(), "restore");
    EXPECT_TRUE(result["error"].toString().startsWith(QStringLiteral("Прервано: шаг restore"))) << r.out.toStdString();
    // The interrupted result still reports what had been written so far.
    EXPECT_TRUE(r.out.contains(QStringLiteral("Записано: "))) << r.out.toStdString();
    // No verification runs after the stop, so its summary line must be missing.
    EXPECT_FALSE(r.out.contains(QStringLiteral("Записано параметров"))) << "no verification after the stop";
    // Each record is the module's old one or the file's, never a mix.
    const ModuleEmulator::Records after = recordsOf(0);
    EXPECT_EQ(after.calibrate.tIns.t[2].max, 150.0f);
    // The clock record may or may not have gone out before the stop, but it must be either
    // entirely old or entirely new.
    EXPECT_TRUE(after.sntp.tzOffset == before.sntp.tzOffset || after.sntp.tzOffset == 0);
    // Network was not among the named groups, so it must match the snapshot exactly.
    EXPECT_TRUE(SameBytes(after.ethernet, before.ethernet));
}
#endif

TEST_F(CliDiff, RestoreOnlyReportsALostLinkAtOnceWithWhatIsNotConfirmed) {
    // The cable goes as the written record is read back, or before the
    // module's last acknowledgement: either way the module holds the record,
    // the run ends with the link error (not the time-out) and lists the record
    // as not confirmed.
    ModuleEmulator& e = addSampleModule();
    // Runs once with the link lost during the read-back and once with the final acknowledgement
    // lost.
    for (const bool ackLost : {false, true}) {
        SCOPED_TRACE(ackLost ? "acknowledgement lost" : "read-back lost");
        // Each round reattaches the module and reloads the sample, because the round before it
        // unplugged the module.
        e.setPresent(true);
        LoadIntoEmulator(e, SampleConfiguration());
        Configuration file = SampleConfiguration();
        file.sntp.tzOffset = 0;
        const QString path = writeConfig("plant.cfg", file);
        // Makes the emulator drop off after the SNTP write; ackLost chooses whether it goes before
        // the acknowledgement or during the read-back.
        e.unplugAfterWriteOf(USB_WriteSNTP, ackLost);
        // A 60-second timeout is long enough that the failure must come from the lost link, not
        // from waiting.
        const CliRun r = run({"--timeout", "60", "restore", path, "--only", "clock"});
        EXPECT_EQ(r.status, cli::kExitModuleError) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("Ошибка связи с модулем при записи."))) << r.err.toStdString();
        EXPECT_TRUE(
            r.err.contains(QStringLiteral("Записано, но не подтверждено (не прочитано обратно): часы (SNTP).")))
            << r.err.toStdString();
        // The written record is listed only as unconfirmed, and the not-written list says nothing.
        EXPECT_TRUE(r.err.contains(QStringLiteral("Не записано: ничего."))) << r.err.toStdString();
        // Despite the error, the module does hold the file's zero offset.
        EXPECT_EQ(recordsOf(0).sntp.tzOffset, 0);
    }
}

TEST_F(CliDiff, RestoreOnlyNetworkFromAFileWithoutNetworkSettingsSaysSoAndWritesNothing) {
    ModuleEmulator& e = addSampleModule();
    e.setLogging(true);
    Configuration file = SampleConfiguration();
    std::memset(&file.ethernet, 0, sizeof file.ethernet);
    const QString path = writeConfig("plant.cfg", file);
    // The note about missing network settings is printed, and the run still ends with status 0.
    const CliRun r = run({"restore", path, "--only", "network"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Файл %1 не содержит сетевых настроек: они не сравниваются").arg(path)))
        << r.err.toStdString();
    // An all-zero network section is not written to the module.
    EXPECT_TRUE(WriteCommands(e).empty());
}

TEST_F(CliDiff, RestoreOnlyRefusesAnUnknownGroup) {
    // The unknown group is rejected with a usage status even though x.cfg is never opened.
    const CliRun r = run({"restore", "x.cfg", "--only", "tins,calibration"});
    EXPECT_EQ(r.status, cli::kExitUsage);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Неизвестная группа параметров: calibration"))) << r.err.toStdString();
    // --only is refused on diff and --all-rows on backup, each as a usage error.
    EXPECT_EQ(run({"diff", "a.cfg", "--only", "tins"}).status, cli::kExitUsage);
    EXPECT_EQ(run({"backup", "a.cfg", "--all-rows"}).status, cli::kExitUsage);
}

TEST_F(CliDiff, BackupCarriesTheModulesOwnNetworkSettings) {
    addSampleModule();
    // backup writes the module's configuration to m.cfg.
    ASSERT_EQ(run({"backup", file("m.cfg")}).status, 0);
    const QByteArray bytes = ReadBytes(file("m.cfg"));
    // The backup is 528 bytes; its first sizeof(ConfigFileImage) bytes are copied into image.
    ASSERT_EQ(bytes.size(), 528);
    ConfigFileImage image;
    std::memcpy(&image, bytes.constData(), sizeof image);
    EXPECT_TRUE(SameBytes(image.ethernet, recordsOf(0).ethernet));
    // So the module and its own backup hold the same configuration, network included.
    const CliRun r = run({"diff", "--all-rows", file("m.cfg")});
    EXPECT_EQ(r.status, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QRegularExpression(QStringLiteral("  IP адрес +\\| 192.168.1.235 +\\| 192.168.1.235"))))
        << r.out.toStdString();
}

TEST_F(CliDiff, RestoreKeepsTheModulesConfigurationInTheHistoryAndHistoryListsIt) {
    addSampleModule();
    Configuration file = SampleConfiguration();
    file.sntp.tzOffset = 0;
    const QString path = writeConfig("plant.cfg", file);
    const ModuleEmulator::Records original = recordsOf(0);

    // runWithHistory keeps the module's configuration in the history folder before restore writes
    // anything.
    const CliRun r1 = runWithHistory({"restore", path, "--only", "clock"});
    ASSERT_EQ(r1.status, 0) << r1.err.toStdString();
    const std::vector<HistoryEntry> after1 = ConfigHistory(historyRoot()).entries();
    ASSERT_EQ(after1.size(), 1u);
    // The entry is the module as it was, network settings included.
    FakePrompts prompts;
    // The kept entry must read back as a valid configuration file.
    const std::optional<Configuration> kept = ReadConfigurationFile(prompts, after1[0].path);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->sntp.tzOffset, original.sntp.tzOffset);
    EXPECT_TRUE(SameBytes(kept->ethernet, original.ethernet));

    // Nothing changes: no new entry. Then the way back from the entry.
    ASSERT_EQ(runWithHistory({"restore", path, "--only", "clock"}).status, 0);
    // The second restore changes nothing on the module, so no entry is added.
    EXPECT_EQ(ConfigHistory(historyRoot()).entries().size(), 1u);
    // Restoring from the kept entry, network included, brings back the original offset and adds a
    // second entry.
    const CliRun back = runWithHistory({"restore", after1[0].path, "--only", "clock,network"});
    ASSERT_EQ(back.status, 0) << back.err.toStdString();
    EXPECT_EQ(recordsOf(0).sntp.tzOffset, original.sntp.tzOffset);
    const std::vector<HistoryEntry> after2 = ConfigHistory(historyRoot()).entries();
    ASSERT_EQ(after2.size(), 2u);

    const CliRun list = runWithHistory({"history"});
    ASSERT_EQ(list.status, 0) << list.err.toStdString();
    const QStringList lines = list.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // history prints one line per entry.
    ASSERT_EQ(lines.size(), 2) << list.out.toStdString();
    // The lines follow the order of entries(): the first shows one changed parameter, the second a
    // dash where the count is empty.
    EXPECT_TRUE(lines[0].contains(after2[0].path));
    EXPECT_TRUE(lines[0].contains(QStringLiteral("изменено: 1 "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("изменено: —"))) << lines[1].toStdString();

    // With --json the entries ride on the module's result line.
    const CliRun json = runWithHistory({"--json", "history"});
    ASSERT_EQ(json.status, 0) << json.err.toStdString();
    QJsonArray entries;
    for (const QString& line : json.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        // The entries arrive as a history array on the result event, not as row events.
        if (o.value("event").toString() == QLatin1String("result")) entries = o.value("history").toArray();
    }
    ASSERT_EQ(entries.size(), 2) << json.out.toStdString();
    EXPECT_EQ(entries[0].toObject().value("path").toString(), after2[0].path);
    EXPECT_EQ(entries[0].toObject().value("changed").toInt(), 1);
    // A null changed count in JSON matches the dash in the text listing.
    EXPECT_TRUE(entries[1].toObject().value("changed").isNull());
    // The entry's date round-trips through ISO format with milliseconds to exactly
    // HistoryEntry::when.
    EXPECT_EQ(QDateTime::fromString(entries[0].toObject().value("date").toString(), Qt::ISODateWithMs), after2[0].when);
}

// Whether a terminal would act on a character of `text` rather than print it
// (the output's own line ends and the map's tabs aside).
bool HasRawControl(const QString& text) {
    // A character counts as raw if it is a C0 or C1 control other than newline or tab, including
    // carriage return, or if it is a right-to-left or left-to-right override.
    for (const QChar c : text)
        if ((c.category() == QChar::Other_Control && c != QLatin1Char('\n') && c != QLatin1Char('\t')) ||
            c.direction() == QChar::DirRLO || c.direction() == QChar::DirLRO)
            return true;
    return false;
}

// The module's and the files' texts carry terminal controls; what the
// command line prints for a person shows them as escapes, the map written
// to a pipe keeps them byte for byte and JSON carries them exactly.
TEST_F(CliDiff, TextsFromTheModuleAndFilesReachTheTerminalAsEscapes) {
    // The module's texts each carry a different control: escape sequences, BEL, carriage return
    // with backspaces, and the lone byte 0x98.
    Configuration inModule = SampleConfiguration();
    std::strcpy(inModule.comment, "Boiler\x1b[8m");
    std::strcpy(inModule.appointments.text[0], "\x1b]0;pwned\x07");
    std::strcpy(inModule.appointments.text[1], "ok\rFAIL\b\b");
    std::strcpy(inModule.appointments.text[2], "\x98x");
    // modules.add() attaches a fresh module, and LoadIntoEmulator puts these texts into it.
    LoadIntoEmulator(modules.add(), inModule);
    Configuration inFile = SampleConfiguration();
    // The file side carries an escape sequence in its comment.
    std::strcpy(inFile.comment, "Cfg\x1b[2J");
    const QString hostile = writeConfig("hostile.cfg", inFile);
    const QString plain = writeConfig("plain.cfg", SampleConfiguration());
    // A history folder whose name turns the text around.
    historyFolder = dir.filePath(QStringLiteral("hist\u202Eyrots"));
    // Each case gives the arguments, whether standard output is a terminal, and the escaped texts
    // standard output must contain.
    const struct {
        QStringList args;
        bool terminal;
        std::vector<QString> shown;  // escapes standard output shows
    } cases[] = {
        {{"status"}, false, {}},
        {{"diff", hostile}, false, {QStringLiteral(R"(Boiler\x1b[8m)"), QStringLiteral(R"(Cfg\x1b[2J)")}},
        {{"diff", "--all-rows", plain, hostile}, false, {QStringLiteral(R"(Cfg\x1b[2J)")}},
        {{"map", "-"},
         true,
         {QStringLiteral(R"(\x1b]0;pwned\x07)"), QStringLiteral(R"(ok\rFAIL\x08\x08)"), QStringLiteral(R"(\u0098x)")}},
        // Keeps the module's configuration in the history first.
        {{"restore", hostile, "--only", "comment"}, false, {}},
        {{"history"}, false, {QStringLiteral("hist\\u202eyrots")}},
    };
    for (const auto& c : cases) {
        // Only the map case runs as a terminal, which is where raw bytes would otherwise be passed
        // through.
        const CliRun r = run(c.args, c.terminal);
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        // A status of 0 or 1 allows for a difference but not for an error.
        EXPECT_LE(r.status, 1) << r.err.toStdString();
        // Neither stream may carry a raw control in any case; the escapes in shown must appear
        // instead.
        EXPECT_FALSE(HasRawControl(r.out)) << r.out.toStdString();
        EXPECT_FALSE(HasRawControl(r.err)) << r.err.toStdString();
        for (const QString& escape : c.shown) EXPECT_TRUE(r.out.contains(escape)) << r.out.toStdString();
    }

    // The map on a pipe is the file's bytes; JSON carries the texts exactly.
    const CliRun piped = run({"map", "-"});
    // Written to a pipe, the map is passed through unchanged, the control bytes and the CRLF
    // ending included.
    EXPECT_TRUE(piped.outBytes.contains("   | \x1b]0;pwned\x07\r\n")) << piped.outBytes.toStdString();
    const CliRun json = run({"--json", "diff", plain, hostile});
    bool sawComment = false;
    for (const QString& line : json.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        if (o.value("key").toString() != QLatin1String("comment")) continue;
        sawComment = true;
        EXPECT_EQ(o.value("b").toString(), QStringLiteral("Cfg\x1b[2J"));
        EXPECT_TRUE(line.contains(QStringLiteral(R"(Cfg\u001b[2J)"))) << line.toStdString();
    }
    EXPECT_TRUE(sawComment) << json.out.toStdString();
}

}  // namespace
}  // namespace rkv::test
