// rkv210-cli monitor against the module emulator: rows with the emulator's
// values in each format, several modules in one stream, Ctrl-C, a module
// lost part way.
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <clocale>
#include <csignal>
#include <future>
#include <thread>

#include "tests/support/interrupt_self.h"
#include "tests/support/locale_guard.h"
#include "tests/support/python.h"
#include "cli/monitor.h"
#include "cli/options.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/locale_guard.h"

namespace rkv::test {
namespace {

using namespace std::chrono_literals;

QStringList Lines(const QString& text) { return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

// The operator's Ctrl-C. Where it cannot be sent the test fails, and the
// flag its handler would set is set here, so that the run still ends.
void GiveCtrlC() {
    const bool sent = test::InterruptSelf();
    EXPECT_TRUE(sent) << "Ctrl-C could not be sent";
    if (!sent) cli::MonitorInterrupted().store(true);
}

// Adds runWhile to the fixture's run, for monitor runs without --count that end only by something
// the test does while they are running.
class MonitorTest : public CliFixture {
protected:
    // Runs monitor on another thread; `until` is checked on this one while
    // it runs, with the output so far, and may act on the emulators.
    template <typename Act>
    CliRun runWhile(const QStringList& args, Act act) {
        CapturingConsole console;
        cli::RunSettings settings;
        settings.tick = std::chrono::milliseconds(1);
        // The lambda captures args and console by reference; both outlive the thread because
        // done.get() below waits for it before this function returns.
        auto done = std::async(std::launch::async, [&] { return cli::RunCli(args, modules, console, settings); });
        bool acted = false;
        // Polls every 5 ms until RunCli returns; act is called with the output so far until it
        // first returns true, then never again, so the Ctrl-C or the lost module happens exactly
        // once. If act never succeeds and the run never ends, this loop does not end either.
        while (done.wait_for(5ms) != std::future_status::ready)
            if (!acted) acted = act(console.outText());
        CliRun r;
        // get() on the finished future also rethrows any exception RunCli threw on its thread.
        r.status = done.get();
        r.out = console.outText();
        r.err = console.errText();
        return r;
    }
};

TEST_F(MonitorTest, ReadableLinesWithTheEmulatorsValues) {
    modules.add();
    // --count bounds the run, so it ends by itself with exactly three rows.
    const CliRun r = run({"monitor", "--count", "3"});
    ASSERT_EQ(r.status, cli::kExitOk) << r.err.toStdString();
    const QStringList lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3);
    for (const QString& line : lines) {
        // The emulator: 20.5 + n for each input, T2 in fault, DI1, DI3 and DI5 closed.
        EXPECT_TRUE(line.contains(QStringLiteral(" T1=20.50 T2=обрыв T3=22.50 T4=23.50 AI1=24.50"))) << line.toStdString();
        EXPECT_TRUE(line.contains(QStringLiteral(" AO1=1.25 AO2=2.50 AO3=3.75 AO4=5.00 battery=3.10 DI=101010")))
            << line.toStdString();
    }
}

TEST_F(MonitorTest, RowsAreTheSameUnderTheRussianLocale) {
    modules.add();
    // Both the C library and Qt are switched, since each formats numbers by its own locale.
    ASSERT_NE(std::setlocale(LC_ALL, rkv::test::kRussianLocale), nullptr) << "locale ru_RU.UTF-8 is missing";
    QLocale::setDefault(QLocale(QLocale::Russian));
    const CliRun text = run({"monitor", "--count", "1"});
    // The interval is given with a decimal comma, as a Russian user would type it, and must be
    // accepted.
    const CliRun json = run({"monitor", "--count", "1", "--json", "--interval", "0,5"});
    // Both locales are restored before any ASSERT below, so a failing assertion cannot leave later
    // tests under the Russian locale.
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
    ASSERT_EQ(text.status, cli::kExitOk) << text.err.toStdString();
    ASSERT_EQ(json.status, cli::kExitOk) << json.err.toStdString();
    EXPECT_TRUE(text.out.contains(QStringLiteral(" T1=20.50 T2=обрыв T3=22.50"))) << text.out.toStdString();
    // JSON keeps the point and writes the faulted T2 as null, whatever the locale.
    EXPECT_TRUE(json.out.contains(QStringLiteral("\"T1\":20.5,\"T2\":null,\"T3\":22.5,"))) << json.out.toStdString();
}

TEST_F(MonitorTest, JsonLinesWithNullsForFaults) {
    modules.add();
    const CliRun r = run({"monitor", "--count", "2", "--json"});
    ASSERT_EQ(r.status, cli::kExitOk) << r.err.toStdString();
    const QStringList lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2);
    // Each line must parse alone as a JSON object: the output is JSON Lines, not one array.
    for (const QString& line : lines) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        const QJsonObject o = doc.object();
        EXPECT_DOUBLE_EQ(o.value("T1").toDouble(), 20.5);
        EXPECT_TRUE(o.value("T2").isNull());
        // AI6 is input 9 after T1–T4 and AI1–AI5, so 20.5 + 9 = 29.5.
        EXPECT_DOUBLE_EQ(o.value("AI6").toDouble(), 29.5);
        EXPECT_DOUBLE_EQ(o.value("AO4").toDouble(), 5.0);
        EXPECT_DOUBLE_EQ(o.value("battery").toDouble(), 3.1);
        EXPECT_EQ(o.value("DI1").toInt(), 1);
        EXPECT_EQ(o.value("DI2").toInt(), 0);
        // A single module's rows carry no device field; the --all test below expects one.
        EXPECT_FALSE(o.contains("device"));
        // The time is ISO 8601, whose date and time are joined by 'T'.
        EXPECT_TRUE(o.value("time").toString().contains(QLatin1Char('T')));
    }
}

TEST_F(MonitorTest, CsvFileWithHeaderAndRows) {
    modules.add();
    const QString path = file("monitor.csv");
    const CliRun r = run({"monitor", "--count", "3", "--csv", path});
    ASSERT_EQ(r.status, cli::kExitOk) << r.err.toStdString();
    // With --csv the rows go to the file, so standard output stays empty.
    EXPECT_TRUE(r.out.isEmpty());
    const QByteArray bytes = ReadBytes(path);
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF" "\xD0\x92"));  // the mark, then "Время"
    // mid(3) drops the three-byte mark; splitting on '\n' gives the header, three rows and an
    // empty piece after the last newline: 5.
    const QList<QByteArray> lines = bytes.mid(3).split('\n');
    ASSERT_EQ(lines.size(), 5);
    // The header names the module's descriptions after the units.
    EXPECT_TRUE(lines[0].startsWith("Время;T1 (°C)")) << lines[0].toStdString();
    // 21 separators make 22 columns: the time, then T1–T4, AI1–AI6, AO1–AO4, battery and DI1–DI6
    // (4+6+4+1+6 = 21).
    EXPECT_EQ(lines[0].count(';'), 21);
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(lines[i].contains(
                        ";20,50;;22,50;23,50;24,50;25,50;26,50;27,50;28,50;29,50;1,25;2,50;3,75;5,00;3,10;1;0;1;0;1;0\r"))
            << lines[i].toStdString();
}

TEST_F(MonitorTest, BothCsvFormatsReadAsNumbersInPython) {
    const QString program = PythonProgram();
    if (program.isEmpty()) GTEST_SKIP() << "Wine has no Windows Python and cannot run the Linux one with pipes";
    modules.add();
    const struct {
        const char* format;
        const char* start;
    } formats[] = {{"plain", "\xD0\x92\xD1\x80"}, {"excel", "\xEF\xBB\xBF\xD0\x92"}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.format);
        const QString path = file((std::string("monitor-") + f.format + ".csv").c_str());
        // The same path is written once in the C locale and once under the Russian one; Python
        // must read identical numbers both times.
        InEachLocale([&] {
            const CliRun r = run({"monitor", "--count", "2", "--csv", path, "--csv-format", f.format});
            ASSERT_EQ(r.status, cli::kExitOk) << r.err.toStdString();
            EXPECT_TRUE(ReadBytes(path).startsWith(f.start));
            QString error;
            const QStringList rows = CsvNumbersReadByPython(program, path, QString::fromLatin1(f.format), error);
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
            ASSERT_EQ(rows.size(), 2);
            for (const QString& row : rows)
                EXPECT_EQ(row, QStringLiteral("20.5 - 22.5 23.5 24.5 25.5 26.5 27.5 28.5 29.5 1.25 2.5 3.75 5.0 3.1 "
                                              "1.0 0.0 1.0 0.0 1.0 0.0"));
        });
    }
}

TEST_F(MonitorTest, EveryModuleInOneStreamWithDeviceAndSerial) {
    modules.add();
    ModuleEmulator& second = modules.add();
    {
        // The records are changed under the emulator's lock, released at the end of this block
        // before the run starts.
        auto lk = second.lock();
        second.records().avsnc.serialNumber = 77;
        second.records().status.values[0] = -3.25f;
    }
    // --all comes before the command; two modules at --count 2 give four lines.
    const CliRun r = run({"--all", "monitor", "--count", "2", "--json"});
    ASSERT_EQ(r.status, cli::kExitOk) << r.err.toStdString();
    const QStringList lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 4);
    int first = 0, other = 0;
    for (const QString& line : lines) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        // Rows are told apart by device path, so the test does not depend on how the two modules'
        // rows interleave.
        if (o.value("device").toString() == EmulatorSource::pathOf(1)) {
            ++other;
            EXPECT_DOUBLE_EQ(o.value("T1").toDouble(), -3.25);
            // Serial 77 must appear padded with a zero, as "077" at the end.
            EXPECT_TRUE(o.value("serial").toString().endsWith(QStringLiteral("077")));
        } else {
            ++first;
            EXPECT_EQ(o.value("device").toString(), EmulatorSource::pathOf(0));
            EXPECT_DOUBLE_EQ(o.value("T1").toDouble(), 20.5);
        }
    }
    EXPECT_EQ(first, 2);
    EXPECT_EQ(other, 2);
}

TEST_F(MonitorTest, CtrlCEndsItWithEveryRowFlushed) {
    modules.add();
    const QString path = file("interrupted.csv");
    const CliRun r = runWhile({"monitor", "--csv", path}, [&](const QString&) {
        // Waits for the header and three rows on disk so that there are flushed rows to check once
        // Ctrl-C ends the run.
        if (ReadBytes(path).count('\n') < 4) return false;  // header and three rows on the disk
        GiveCtrlC();
        return true;
    });
    EXPECT_EQ(r.status, cli::kExitOk) << r.err.toStdString();
    // The handler's flag is set, showing the run ended through the interrupt and not through an
    // error.
    EXPECT_TRUE(cli::MonitorInterrupted().load());
    const QByteArray bytes = ReadBytes(path);
    ASSERT_TRUE(bytes.endsWith("\r\n"));  // no row cut in half
    const QList<QByteArray> lines = bytes.mid(3).split('\n');
    ASSERT_GE(lines.size(), 5);
    // The last piece after the final '\n' is empty and is skipped; every piece before it must be a
    // whole row of 21 separators.
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].count(';'), 21) << i;

    // Standard output too: JSON lines, each whole.
    const CliRun j = runWhile({"monitor", "--json"}, [](const QString& out) {
        if (out.count(QLatin1Char('\n')) < 3) return false;
        GiveCtrlC();
        return true;
    });
    EXPECT_EQ(j.status, cli::kExitOk);
    // A trailing newline shows the last JSON line was written whole before the run ended.
    ASSERT_TRUE(j.out.endsWith(QLatin1Char('\n')));
    for (const QString& line : Lines(j.out)) EXPECT_FALSE(QJsonDocument::fromJson(line.toUtf8()).isNull());
}

TEST_F(MonitorTest, AModuleLostPartWayEndsWithTheModuleErrorAfterItsRows) {
    ModuleEmulator& module = modules.add();
    const CliRun r = runWhile({"monitor", "--json"}, [&](const QString& out) {
        if (out.count(QLatin1Char('\n')) < 3) return false;
        // The module disappears after three sample lines; the run must then end with the module
        // error status.
        module.setPresent(false);
        return true;
    });
    EXPECT_EQ(r.status, cli::kExitModuleError);
    // Standard output holds JSON Lines only: the samples, then the lost
    // link as a message event; standard error stays silent.
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    QStringList lines = Lines(r.out);
    ASSERT_GE(lines.size(), 4);
    // takeLast removes the message event, so the loop below checks only the sample lines before
    // it.
    const QJsonObject lost = QJsonDocument::fromJson(lines.takeLast().toUtf8()).object();
    EXPECT_EQ(lost.value("event").toString(), "message");
    EXPECT_EQ(lost.value("text").toString(), QStringLiteral("Связь с модулем потеряна."));
    for (const QString& line : lines) {
        const QJsonObject sample = QJsonDocument::fromJson(line.toUtf8()).object();
        EXPECT_EQ(sample.value("event").toString(), "sample");
        EXPECT_DOUBLE_EQ(sample.value("T1").toDouble(), 20.5);
    }
}

TEST_F(MonitorTest, IntervalSpacesTheRows) {
    modules.add();
    // "0,2" seconds is the 200 ms grid checked below.
    const CliRun r = run({"monitor", "--count", "3", "--json", "--interval", "0,2"});
    ASSERT_EQ(r.status, cli::kExitOk) << r.err.toStdString();
    const QStringList lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3);
    // The rows keep a 200 ms grid from the first one on: a late read may
    // bring one row nearer to the next, never the rows closer together than
    // the grid (the times are whole milliseconds: 1 ms of rounding).
    std::vector<QDateTime> times;
    for (const QString& line : lines) {
        const QDateTime t =
            QDateTime::fromString(QJsonDocument::fromJson(line.toUtf8()).object().value("time").toString(), Qt::ISODateWithMs);
        ASSERT_TRUE(t.isValid()) << line.toStdString();
        // Times must never go backwards from one row to the next.
        if (!times.empty()) EXPECT_GE(times.back().msecsTo(t), 0);
        times.push_back(t);
    }
    for (size_t k = 1; k < times.size(); ++k)
        EXPECT_GE(times.front().msecsTo(times[k]), static_cast<qint64>(200 * k) - 1) << "row " << k;
}

TEST_F(MonitorTest, AMovingModuleGivesChangingRows) {
    modules.add().setMoving(true);
    // This interval uses a point; rows 0 and 2 are about 1.2 s apart, long enough for a moving
    // module's AI1 to change.
    const CliRun r = run({"monitor", "--count", "3", "--json", "--interval", "0.6"});
    ASSERT_EQ(r.status, cli::kExitOk) << r.err.toStdString();
    const QStringList lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3);
    const QJsonObject a = QJsonDocument::fromJson(lines[0].toUtf8()).object();
    const QJsonObject b = QJsonDocument::fromJson(lines[2].toUtf8()).object();
    EXPECT_NE(a.value("AI1").toDouble(), b.value("AI1").toDouble());
}

// ParseOptions alone, without running any command or module.
TEST(MonitorOptions, BadMonitorLinesAreRefused) {
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"monitor", "--interval", "0"}, "Некорректный интервал: 0 (нужно число секунд от 0.1 до 86400)."},
        {{"monitor", "--interval", "x"}, "Некорректный интервал: x (нужно число секунд от 0.1 до 86400)."},
        {{"monitor", "--count", "0"}, "Некорректное число строк: 0 (нужно целое число от 1)."},
        {{"monitor", "--csv", "a.csv", "--json"}, "Опции --csv и --json нельзя сочетать."},
        {{"status", "--count", "3"}, "Опции --interval и --count относятся только к команде monitor."},
        {{"status", "--csv", "a.csv"}, "Опция --csv относится только к командам monitor и records."},
        {{"monitor", "--csv"}, "Опции --csv нужно значение."},
        {{"monitor", "--csv", "a.csv", "--csv-format", "xls"}, "Неизвестный формат CSV: xls (нужно excel или plain)."},
        {{"monitor", "--csv-format", "plain"}, "Опция --csv-format относится только к --csv."},
        {{"monitor", "--csv", "a.csv", "--csv-format"}, "Опции --csv-format нужно значение."},
    };
    for (const auto& c : cases) {
        QString error;
        // Each refusal returns no options and sets error; the same variable is reused, so every
        // case must overwrite it.
        EXPECT_FALSE(cli::ParseOptions(c.args, error).has_value()) << c.args.join(' ').toStdString();
        EXPECT_EQ(error, QString::fromUtf8(c.message));
    }
    QString error;
    // The interval again takes a decimal comma: "1,5" must read as 1.5.
    const auto o = cli::ParseOptions({"monitor", "--interval", "1,5", "--count", "10", "--csv", "x.csv"}, error);
    ASSERT_TRUE(o.has_value()) << error.toStdString();
    EXPECT_DOUBLE_EQ(o->intervalSeconds, 1.5);
    EXPECT_EQ(o->count, 10);
    EXPECT_EQ(o->csv, QStringLiteral("x.csv"));
    // Without --csv-format no format is chosen here; the value stays empty.
    EXPECT_FALSE(o->csvFormat.has_value());
    for (const char* name : {"plain", "excel"}) {
        const auto with = cli::ParseOptions({"monitor", "--csv", "x.csv", "--csv-format", name}, error);
        ASSERT_TRUE(with.has_value()) << error.toStdString();
        // Each accepted name must map to the same format value that CsvFormatNamed gives for it.
        EXPECT_EQ(with->csvFormat, CsvFormatNamed(QString::fromLatin1(name)));
    }
}

}  // namespace
}  // namespace rkv::test
