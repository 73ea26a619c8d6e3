// What a production run does when things go wrong around it: a full disk or
// a closed standard output, a log or CSV file the disk cannot take, two
// stations sharing a log folder, a refusal found before any module is
// touched, an operator's Ctrl-C.
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <csignal>
#include <future>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "operations/status_recorder.h"
#include "cli/interrupt.h"
#include "cli/serial_plan.h"
#include "tests/cli/cli_fixture.h"
#include "operations/update_flow.h"
#include "tests/support/locale_guard.h"

namespace rkv::test {
namespace {

using namespace std::chrono_literals;
using cli::kExitBadFile;
using cli::kExitInterrupted;
using cli::kExitModuleError;
using cli::kExitOk;
using cli::kExitUsage;

// Splits on '\n' and skips empty pieces, so a trailing line end adds no entry. A line that fails
// to parse is reported as a test failure but still adds an empty object, so counts taken from the
// result include broken lines.
std::vector<QJsonObject> JsonLines(const QByteArray& text) {
    std::vector<QJsonObject> lines;
    for (const QByteArray& line : text.split('\n'))
        if (!line.isEmpty()) {
            QJsonParseError e{};
            const QJsonDocument d = QJsonDocument::fromJson(line, &e);
            // The offending line is printed with the failure, which shows what was cut or
            // malformed.
            EXPECT_EQ(e.error, QJsonParseError::NoError) << line.toStdString();
            lines.push_back(d.object());
        }
    return lines;
}

// Keeps only the lines whose "event" field equals `event`, such as "result", "progress" or
// "summary". Because it goes through JsonLines, any non-JSON line in the output fails the calling
// test.
std::vector<QJsonObject> Events(const QString& out, const char* event) {
    std::vector<QJsonObject> found;
    for (const QJsonObject& o : JsonLines(out.toUtf8()))
        if (o["event"].toString() == QLatin1String(event)) found.push_back(o);
    return found;
}

// --- standard output that cannot be written --------------------------------------

struct Ran {
    // Stays -1 when the process crashed or was killed, and -1 never equals kExitBadFile.
    int status = -1;
    QString err;
};

// The emulated program with standard output redirected by the shell
// (`redirect` is ">/dev/full" or ">&-").
Ran RunWithStdout(const QStringList& args, const QString& redirect) {
    QProcess process;
    // Runs `sh -c 'exec "$0" "$@" <redirect>' <binary> <args...>`. $0 is the program path and $@
    // its arguments. The shell applies the redirect and `exec` replaces the shell, so the exit
    // status seen is the program's own.
    process.start(QStringLiteral("/bin/sh"),
                  QStringList{"-c", QStringLiteral("exec \"$0\" \"$@\" %1").arg(redirect), QStringLiteral(RKV210_CLI_EMULATED)} +
                      args);
    EXPECT_TRUE(process.waitForFinished(60000));
    Ran r;
    // QProcess's exitCode is only meaningful after a normal exit, hence the check of exitStatus
    // first.
    r.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.err = QString::fromUtf8(process.readAllStandardError());
    return r;
}

// Each of the 5 commands runs against both redirect targets, 10 runs in all. Every one must end
// with kExitBadFile and name the target's cause in standard error, and none may print its success
// message.
TEST(CliStdout, AWriteThatFailsIsAFailureWithItsCauseAndNoSuccessMessage) {
    const struct {
        QStringList args;
        // Null for commands that have no success message to check, such as status and --help.
        const char* success;  // the message it must not give, or nothing
    } commands[] = {
        {{"--simulate", "backup", "-"}, "Конфигурация выведена на стандартный вывод."},
        {{"--simulate", "map", "-"}, "Карта параметров выведена на стандартный вывод."},
        {{"--simulate", "status"}, nullptr},
        {{"--simulate", "--json", "status"}, nullptr},
        {{"--help"}, nullptr},
    };
    const struct {
        const char* redirect;
        const char* cause;
    } targets[] = {{">/dev/full", "нет места на диске"}, {">&-", "поток закрыт"}};
    for (const auto& t : targets) {
        for (const auto& c : commands) {
            const Ran r = RunWithStdout(c.args, QString::fromUtf8(t.redirect));
            const std::string what = (c.args.join(' ') + " " + t.redirect).toStdString();
            EXPECT_EQ(r.status, kExitBadFile) << what << "\n" << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QStringLiteral("Ошибка записи в стандартный вывод: %1.").arg(QString::fromUtf8(t.cause))))
                << what << "\n" << r.err.toStdString();
            // Only commands that have a success message are checked for its absence.
            if (c.success) EXPECT_FALSE(r.err.contains(QString::fromUtf8(c.success))) << what;
        }
    }
}

// --- records the disk cannot take --------------------------------------------------

// Files of this process may grow to `limit` bytes while it lives; a write
// past it stops short, as on a full disk.
class FileSizeLimit {
public:
    // Lowers only the soft limit; the hard limit is kept from the saved values. SIGXFSZ is ignored
    // first because its default action ends the process. With it ignored, a write past the limit
    // fails or stops short and the program under test has to report it.
    explicit FileSizeLimit(rlim_t limit) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit l = saved_;
        l.rlim_cur = limit;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &l), 0);
    }
    // RLIMIT_FSIZE and the signal disposition are process-wide. Every file this process writes
    // inside the scope is limited, which is why the tests keep the scope to the one call that must
    // fail.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    // The limits in force before construction, restored by the destructor.
    rlimit saved_{};
    // The SIGXFSZ disposition in force before construction, put back by the destructor.
    void (*oldHandler_)(int) = nullptr;
};

class CliFailures : public CliFixture {};

// The first run writes one whole record for the single module, whose log file is 2206042.jsonl.
// The limit then leaves room for just 40 bytes past that record, so the second run's record can
// only be written in part.
TEST_F(CliFailures, ALogRecordIsWholeOrAbsent) {
    modules.add();
    const QString logDir = file("log");
    ASSERT_TRUE(QDir().mkpath(logDir));
    const QString path = QDir(logDir).filePath("2206042.jsonl");
    ASSERT_EQ(run({"--log", logDir, "status"}).status, kExitOk);
    const QByteArray first = ReadBytes(path);
    ASSERT_TRUE(first.endsWith('\n'));
    {
        // Room for a part of the next record only.
        FileSizeLimit limit(static_cast<rlim_t>(first.size() + 40));
        // With --json the log failure is reported in standard output, which is where the
        // assertions look for it.
        const CliRun r = run({"--json", "--log", logDir, "status"});
        EXPECT_EQ(r.status, kExitBadFile) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("Журнал не записан: " + path)) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("нет места на диске")) << r.out.toStdString();
    }
    // Compared byte for byte after the limit is lifted, so the partial bytes of the second record
    // must have been removed.
    EXPECT_EQ(ReadBytes(path), first) << "the cut record was taken back";
    // A fragment an older program left: the next record starts on its own line.
    ASSERT_TRUE(WriteBytes(path, first + "{\"device\":\"/dev/hid"));
    ASSERT_EQ(run({"--log", logDir, "status"}).status, kExitOk);
    // Splitting "record\nfragment\nrecord\n" on '\n' gives three lines and one empty piece after
    // the final line end.
    const QList<QByteArray> lines = ReadBytes(path).split('\n');
    ASSERT_EQ(lines.size(), 4) << ReadBytes(path).toStdString();  // record, fragment, record, nothing after the last line end
    EXPECT_FALSE(QJsonDocument::fromJson(lines[0]).isNull());
    // The fragment is left in place as its own unparseable line; only the new record is kept apart
    // from it.
    EXPECT_TRUE(QJsonDocument::fromJson(lines[1]).isNull());
    EXPECT_EQ(QJsonDocument::fromJson(lines[2]).object()["serial"].toString(), "2206042");
}

// Each case writes the header and then 0 or 2 rows. The limit allows 10 more bytes, but the row is
// 36 bytes, so the next write can only be partial and the recorder must take it back.
TEST(StatusRecorderFull, ARowIsWholeOrAbsentAndOnlyRowsWrittenAreSaidToBeKept) {
    // The header is written in both cases and does not count as a row, so the 0-row case must
    // still say no row was written.
    const QByteArray header = "\xEF\xBB\xBF" "time;T1\r\n";
    const QByteArray row = "2026-12-17T10:00:00.000+03:00;20,5\r\n";
    const struct {
        int rowsBefore;
        const char* said;
    } cases[] = {{0, "Ни одна строка не записана."}, {2, "Уже записанные строки сохранены."}};
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("trend.csv");
        StatusRecorder recorder;
        QString error;
        ASSERT_TRUE(recorder.open(path, error)) << error.toStdString();
        ASSERT_TRUE(recorder.write(header, error));
        for (int i = 0; i < c.rowsBefore; ++i) ASSERT_TRUE(recorder.write(row, error));
        const QByteArray before = ReadBytes(path);
        {
            FileSizeLimit limit(static_cast<rlim_t>(before.size() + 10));
            EXPECT_FALSE(recorder.write(row, error));
        }
        EXPECT_EQ(ReadBytes(path), before) << "no cut row: " << c.rowsBefore;
        // The closing sentence depends on whether any row had been written before the failure.
        EXPECT_TRUE(error.endsWith(QString::fromUtf8(c.said))) << error.toStdString();
        // After a failed write the recorder no longer reports itself as recording.
        EXPECT_FALSE(recorder.recording());
    }
}

// --- serial numbers and the checks before any module is touched ---------------------

TEST_F(CliFailures, RefusalsComeBeforeAnyModuleIsTouched) {
    // Two modules, so each serial plan here has to cover 2 numbers.
    for (int i = 0; i < 2; ++i) modules.add();
    std::vector<uint8_t> image;
    ASSERT_TRUE(WriteBytes(file("fw.rkv"), MakeImageFile(0x81, image, 31)));
    const QString logDir = file("log");
    ASSERT_TRUE(QDir().mkpath(logDir));
    // A log file already holding 2405018, the second number the last case plans. Year 24, month 5
    // and --serial-from 17 give 2405017 and 2405018.
    ASSERT_TRUE(WriteBytes(QDir(logDir).filePath("2405018.jsonl"), "{\"serial\":\"2405018\"}\n"));
    const QString fw = file("fw.rkv");
    const struct {
        QStringList args;
        int status;
        const char* message;
    } cases[] = {
        {{"--all", "--service", "flash", fw, "then", "serial", "24", "13", "--serial-from", "1"},
         kExitUsage, "Значение <Месяц> должно быть в диапазоне:\n от 1  до  12"},
        {{"--all", "--service", "flash", fw, "then", "serial", "100", "5", "--serial-from", "1"},
         kExitUsage, "Значение <Год> должно быть в диапазоне:\n от 0  до  99"},
        {{"--all", "--service", "flash", fw, "then", "serial", "24", "5", "--serial-from", "999"},
         kExitUsage, "Номеров от 999 не хватит на 2 модуля (наибольший номер 999)."},
        {{"--all", "--service", "--log", logDir, "flash", fw, "then", "serial", "24", "5", "--serial-from", "17"},
         kExitUsage, "Серийный номер 2405018 уже записан в журнале"},
    };
    // Four cases: a month of 13, a year of 100, a start of 999 (only 999 is left for 2 modules),
    // and a number already in the log.
    for (const auto& c : cases) {
        const CliRun r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        // receivedCount of 0 on every module shows that the refusal came before anything was sent.
        for (size_t i = 0; i < modules.size(); ++i) EXPECT_EQ(modules[i].receivedCount(), 0u) << c.message;
    }
    // The refused run gave back the number it had reserved before the held one.
    EXPECT_FALSE(QFileInfo::exists(QDir(logDir).filePath("2405017.jsonl")));
}

// Russian plural forms: 1, 21 and 101 take "модуль"; 2, 4 and 22 take "модуля"; 5, 11, 12, 25, 111
// and 112 take "модулей". The 11–12 and 111–112 cases end in 1 or 2 yet take the last form. Every
// case runs inside InEachLocale.
TEST(SerialPlan, ModulesAreCountedInRussian) {
    const struct {
        int count;
        const char* text;
    } cases[] = {{1, "1 модуль"},    {2, "2 модуля"},    {4, "4 модуля"},     {5, "5 модулей"},
                 {11, "11 модулей"}, {12, "12 модулей"}, {21, "21 модуль"},   {22, "22 модуля"},
                 {25, "25 модулей"}, {111, "111 модулей"}, {112, "112 модулей"}, {101, "101 модуль"}};
    InEachLocale([&] {
        for (const auto& c : cases) EXPECT_EQ(cli::ModulesText(c.count), QString::fromUtf8(c.text)) << c.count;
    });
}

// Both stations have 2 modules and share one log folder and the same serial plan, 2405017 and
// 2405018. Each runs RunCli in-process on its own thread, so they compete for the same
// reservations.
TEST_F(CliFailures, TwoStationsSharingALogFolderNeverGiveANumberTwice) {
    const QString logDir = file("log");
    ASSERT_TRUE(QDir().mkpath(logDir));
    std::vector<uint8_t> image;
    ASSERT_TRUE(WriteBytes(file("fw.rkv"), MakeImageFile(0x81, image, 32)));
    EmulatorSource stations[2];
    for (EmulatorSource& s : stations)
        for (int i = 0; i < 2; ++i) s.add();
    const QStringList args{"--all",  "--json", "--service", "--log", logDir,         "flash", file("fw.rkv"),
                           "then",   "serial", "24",        "5",     "--serial-from", "17"};
    // Both stations start at once (an atomic flag: the sanitizers see it).
    std::atomic<bool> go{false};
    // Each thread writes only its own slot, and the main thread reads the slots after join().
    int status[2] = {-1, -1};
    QString out[2];
    std::vector<std::thread> threads;
    for (int k = 0; k < 2; ++k)
        threads.emplace_back([&, k] {
            CapturingConsole console;
            cli::RunSettings settings;
            // A 1 ms tick keeps the in-process run fast.
            settings.tick = std::chrono::milliseconds(1);
            while (!go.load()) std::this_thread::yield();
            status[k] = cli::RunCli(args, stations[k], console, settings);
            out[k] = console.outText();
        });
    go.store(true);
    for (std::thread& t : threads) t.join();
    // One station ran, the other was refused before it touched a module.
    ASSERT_EQ((status[0] == kExitOk) + (status[1] == kExitOk), 1) << out[0].toStdString() << out[1].toStdString();
    // The index of the station that did not succeed.
    const int refused = status[0] == kExitOk ? 1 : 0;
    EXPECT_EQ(status[refused], kExitUsage);
    EXPECT_TRUE(out[refused].contains("уже записан в журнале")) << out[refused].toStdString();
    // The refused station's modules received nothing at all.
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(stations[refused][i].receivedCount(), 0u);
    // Each number's log has exactly 2 records, the reservation and the final result. A third
    // record would mean the number was handed out twice.
    for (const char* serial : {"2405017", "2405018"}) {
        const auto records = JsonLines(ReadBytes(QDir(logDir).filePath(QString::fromUtf8(serial) + ".jsonl")));
        ASSERT_EQ(records.size(), 2u) << serial;
        EXPECT_EQ(records[0]["event"].toString(), "reserved");
        EXPECT_EQ(records[1]["exitStatus"].toInt(), kExitOk);
    }
}

// The second unit is unplugged during flash. Its log, named after its current serial 2206043, must
// still name the number it was meant to get, 2405018. That number is then free again.
TEST_F(CliFailures, AFailedUnitKeepsItsPlannedNumberAndItsCauseAndGivesTheNumberBack) {
    std::vector<uint8_t> image;
    ASSERT_TRUE(WriteBytes(file("fw.rkv"), MakeImageFile(0x81, image, 33)));
    for (int i = 0; i < 2; ++i) modules.add();
    {
        // The emulator's records are changed under its lock, which is released when the block
        // ends, before the run starts.
        auto lk = modules[1].lock();
        modules[1].records().avsnc.serialNumber = 43;
    }
    // 2000 reports is well short of the 4096 blocks the flash step reports in its error, so the
    // unplug happens mid-flash.
    modules[1].unplugAfterReports(2000);
    const QString logDir = file("log");
    ASSERT_TRUE(QDir().mkpath(logDir));
    const CliRun r = run({"--all", "--json", "--service", "--log", logDir, "flash", file("fw.rkv"), "then", "serial",
                          "24", "5", "--serial-from", "17"});
    EXPECT_EQ(r.status, kExitModuleError);
    // One record only, because a failed unit was never given its new number and so has no second
    // log.
    const auto records = JsonLines(ReadBytes(QDir(logDir).filePath("2206043.jsonl")));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["plannedSerial"].toString(), "2405018");
    // The cause first (the link, the step, the block), the window's message after it.
    const QStringList error = records[0]["error"].toString().split('\n');
    ASSERT_EQ(error.size(), 2) << records[0]["error"].toString().toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Ошибка обмена с модулем: USB_WriteBlock\\. Шаг flash, блок \\d+ из 4096\\.$"))
                    .match(error[0])
                    .hasMatch())
        << error[0].toStdString();
    EXPECT_EQ(error[1], QString::fromUtf8(kMsgUpdateFailed));
    for (const QJsonObject& res : Events(r.out, "result"))
        if (res["device"].toString() == EmulatorSource::pathOf(1)) {
            // The result event and the log must carry the same two-line error text.
            EXPECT_EQ(res["error"], records[0]["error"]);
        }
    // The number it did not get is free again; the other unit has its own.
    EXPECT_FALSE(QFileInfo::exists(QDir(logDir).filePath("2405018.jsonl")));
    // The surviving unit's number has its reservation and its result.
    EXPECT_EQ(JsonLines(ReadBytes(QDir(logDir).filePath("2405017.jsonl"))).size(), 2u);
}

// The second flash of the same image with --skip-same must be skipped. That works only if the
// version is read back after the first flash; an eraseCount of 1 shows that no second erase took
// place.
TEST_F(CliFailures, AFlashedModulesVersionIsReadBackForTheStepsAfter) {
    std::vector<uint8_t> image;
    ASSERT_TRUE(WriteBytes(file("fw.rkv"), MakeImageFile(0x81, image, 34)));
    ModuleEmulator& m = modules.add();
    const CliRun r = run({"--json", "flash", file("fw.rkv"), "then", "flash", file("fw.rkv"), "--skip-same"});
    ASSERT_EQ(r.status, kExitOk) << r.out.toStdString();
    EXPECT_EQ(m.eraseCount(), 1);
    const QJsonObject result = Events(r.out, "result").at(0);
    // 2.1 is the emulator's version before the flash, and 3.4 is the version read back after it.
    EXPECT_EQ(result["firmwareBefore"].toString(), "2.1");
    EXPECT_EQ(result["firmwareAfter"].toString(), "3.4");
    EXPECT_TRUE(result["steps"].toArray()[1].toObject()["skipped"].toBool());
}

// --- Ctrl-C -----------------------------------------------------------------------

// Captures the run and stops it (SIGINT) once `when` holds of what the run
// has written so far to standard output or standard error.
class InterruptingConsole final : public cli::Console {
public:
    // `when` is evaluated on all of standard output or standard error gathered so far, not on each
    // single piece of text.
    explicit InterruptingConsole(std::function<bool(const QString&)> when) : when_(std::move(when)) {}
    // RunCli may call out() from several threads, so the text is gathered and tested under the
    // mutex.
    void out(const QString& text) override {
        std::lock_guard<std::mutex> g(mutex_);
        out_ += text;
        // sent_ limits the test to one SIGINT. A second signal is handled differently:
        // CliInterrupt shows it ends the process at once.
        if (!sent_ && when_(out_)) {
            sent_ = true;
            ::kill(::getpid(), SIGINT);
        }
    }
    void err(const QString& text) override {
        std::lock_guard<std::mutex> g(mutex_);
        err_ += text;
        if (!sent_ && when_(err_)) {
            sent_ = true;
            ::kill(::getpid(), SIGINT);
        }
    }
    // Raw output is discarded, input reads as empty, and standard error is not a terminal.
    void outBytes(const QByteArray&) override {}
    std::optional<QByteArray> readIn(qint64) override { return QByteArray(); }
    bool errIsTerminal() const override { return false; }
    // Taken under the same mutex as out(), so a read never sees text that is half appended.
    QString outText() const {
        std::lock_guard<std::mutex> g(mutex_);
        return QString(out_.constData(), out_.size());
    }
    QString errText() const {
        std::lock_guard<std::mutex> g(mutex_);
        return QString(err_.constData(), err_.size());
    }

private:
    std::function<bool(const QString&)> when_;
    mutable std::mutex mutex_;
    QString out_, err_;
    bool sent_ = false;
};

// Two modules flash and then run set-clock, with a SIGINT sent partway through. Each module must
// be reported and logged as interrupted in the flash step, and set-clock must never run.
TEST_F(CliFailures, AnInterruptedRunReportsEveryModuleAndLogsIt) {
    std::vector<uint8_t> image;
    ASSERT_TRUE(WriteBytes(file("fw.rkv"), MakeImageFile(0x81, image, 35)));
    for (int i = 0; i < 2; ++i) modules.add();
    {
        auto lk = modules[1].lock();
        modules[1].records().avsnc.serialNumber = 43;
    }
    const QString logDir = file("log");
    ASSERT_TRUE(QDir().mkpath(logDir));
    // Once both modules are in their update and one of them is at 20 %: on
    // a loaded machine one module may still be connecting when the other
    // is well on.
    InterruptingConsole console([](const QString& out) {
        // The whole output is parsed again on each call, because the condition depends on every
        // progress event so far.
        bool twenty = false;
        QSet<QString> updating;
        for (const QJsonObject& o : Events(out, "progress")) {
            updating.insert(o["device"].toString());
            twenty = twenty || o["percent"].toInt() >= 20;
        }
        // Stops only when both devices have shown progress and at least one has reached 20 %.
        return twenty && updating.size() == 2;
    });
    cli::RunSettings settings;
    settings.tick = std::chrono::milliseconds(1);
    const int status =
        cli::RunCli({"--all", "--json", "--log", logDir, "flash", file("fw.rkv"), "then", "set-clock"}, modules, console,
                    settings);
    EXPECT_EQ(status, kExitInterrupted);
    const QString out = console.outText();
    const auto results = Events(out, "result");
    ASSERT_EQ(results.size(), 2u) << out.toStdString();
    for (const QJsonObject& res : results) {
        EXPECT_EQ(res["result"].toString(), "interrupted");
        EXPECT_EQ(res["exitStatus"].toInt(), kExitInterrupted);
        EXPECT_EQ(res["interruptedStep"].toString(), "flash") << res["error"].toString().toStdString();
        // The progress field names the block reached out of 4096.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^блок \\d+ из 4096$")).match(res["progress"].toString()).hasMatch())
            << res["progress"].toString().toStdString();
        EXPECT_TRUE(res["error"].toString().startsWith(QStringLiteral("Прервано: шаг flash, блок ")));
        EXPECT_TRUE(res["error"].toString().contains(QStringLiteral("модуль остался в загрузчике")));
    }
    // No finish, no step after the stop.
    for (size_t i = 0; i < 2; ++i) {
        // No finish call and exactly one erase: the stop left both modules part-way through
        // writing. finishCount and eraseCount come from the modules themselves, independent of the
        // run's output.
        EXPECT_EQ(modules[i].finishCount(), 0);
        EXPECT_EQ(modules[i].eraseCount(), 1);
    }
    const auto summary = Events(out, "summary");
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0]["exitStatus"].toInt(), kExitInterrupted);
    // Both modules are counted as interrupted in the one summary event.
    EXPECT_EQ(summary[0]["interrupted"].toInt(), 2);
    for (const char* serial : {"2206042", "2206043"}) {
        const auto records = JsonLines(ReadBytes(QDir(logDir).filePath(QString::fromUtf8(serial) + ".jsonl")));
        // One log record per module, the interrupted result.
        ASSERT_EQ(records.size(), 1u) << serial;
        EXPECT_EQ(records[0]["result"].toString(), "interrupted");
    }
}

// The same stop without --json. Progress then arrives on standard error as "<path>: N/4096 блоков,
// P %", so the condition looks there.
TEST_F(CliFailures, AnInterruptedRunsTextSummaryNamesWhereEachModuleStopped) {
    std::vector<uint8_t> image;
    ASSERT_TRUE(WriteBytes(file("fw.rkv"), MakeImageFile(0x81, image, 36)));
    for (int i = 0; i < 2; ++i) modules.add();
    // Once both modules are in their update and one of them is at 20 %.
    InterruptingConsole console([](const QString& err) {
        // Matches a progress line for device i at the start of the text or after a line end.
        const auto inUpdate = [&](size_t i) {
            return QRegularExpression(QStringLiteral("(^|\n)%1: \\d+/4096 блоков").arg(EmulatorSource::pathOf(i)))
                .match(err)
                .hasMatch();
        };
        return err.contains(QStringLiteral(" блоков, 20 %")) && inUpdate(0) && inUpdate(1);
    });
    cli::RunSettings settings;
    settings.tick = std::chrono::milliseconds(1);
    EXPECT_EQ(cli::RunCli({"--all", "flash", file("fw.rkv")}, modules, console, settings), kExitInterrupted);
    const QString err = console.errText();
    // Each device gets its own indented line in the summary, carrying code 130 and the block
    // reached.
    for (size_t i = 0; i < 2; ++i)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("\n  %1: прервано \\(код 130\\): Прервано: шаг flash, блок \\d+ из 4096\\. ")
                                           .arg(EmulatorSource::pathOf(i)))
                        .match(err)
                        .hasMatch())
            << err.toStdString();
    // Both interrupted modules are counted among the 2 failures.
    EXPECT_TRUE(err.contains(QStringLiteral("Модулей: 2, успешно: 0, с ошибкой: 2 (прервано: 2)\n"))) << err.toStdString();
}

// Forked so that signals reach a process that has nothing else running. The child's exit code
// tells where a failure occurred: 1 if the flag was set before any signal, 2 if the first signal
// was not noted, 3 if the second signal failed to end the process.
TEST(CliInterrupt, TheFirstIsNotedAndTheSecondEndsTheProcessAtOnce) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer defers signal handlers in a forked child of a threaded
    // process; the release and AddressSanitizer builds run this test.
    GTEST_SKIP() << "signals in a forked child under ThreadSanitizer";
#endif
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Installing the handlers must not set the flag by itself, which the next line checks.
        cli::InstallInterruptHandlers();
        if (cli::InterruptRequested()) ::_exit(1);
        // A sanitizer may hold a signal back until the next call it watches:
        // give each one up to a second to arrive.
        ::raise(SIGINT);
        // Polls up to 1000 times at 1 ms each, about one second in all.
        for (int i = 0; i < 1000 && !cli::InterruptRequested(); ++i) ::usleep(1000);
        if (!cli::InterruptRequested()) ::_exit(2);
        ::raise(SIGTERM);
        // Waits about another second. The process should end during this wait, before it reaches
        // _exit(3).
        for (int i = 0; i < 1000; ++i) ::usleep(1000);
        ::_exit(3);  // the second signal ends the process before this
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // If the child died from the signal itself, WIFEXITED is false here. So the second signal has
    // to end the process through a normal exit with a status.
    ASSERT_TRUE(WIFEXITED(status));
    // The status has to be kExitInterrupted, the same code the interrupted runs above return.
    EXPECT_EQ(WEXITSTATUS(status), kExitInterrupted);
}

}  // namespace
}  // namespace rkv::test
