// rkv210-cli --json, --log and --version: JSON Lines that parse one by one,
// a result for every module (a failed one too), and the per-unit log.
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <clocale>

#include "tests/cli/cli_fixture.h"
#include "operations/update_flow.h"

namespace rkv::test {
namespace {

using cli::kExitBadFile;
using cli::kExitModuleError;
using cli::kExitOk;

// Every line of standard output as a JSON object; a line that does not
// parse fails the test.
std::vector<QJsonObject> Lines(const QString& out) {
    std::vector<QJsonObject> lines;
    // When the text ends in a newline, split leaves a trailing empty element. For example,
    // "a\nb\n" gives ["a","b",""].
    const QStringList texts = out.split(QLatin1Char('\n'));
    // Output that does not end in a newline fails here. Its last fragment is then skipped by the
    // loop.
    EXPECT_TRUE(out.isEmpty() || out.endsWith(QLatin1Char('\n'))) << "each line ends";
    // Stops before the last element, so "a\nb\n" parses two lines. Empty output gives [""] and no
    // lines.
    for (qsizetype i = 0; i + 1 < texts.size(); ++i) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(texts[i].toUtf8(), &error);
        // EXPECT and not ASSERT, so every bad line is reported. QJsonDocument::object() gives an
        // empty object for a line that did not parse, and that object is still added.
        EXPECT_EQ(error.error, QJsonParseError::NoError) << texts[i].toStdString();
        EXPECT_TRUE(doc.isObject()) << texts[i].toStdString();
        lines.push_back(doc.object());
    }
    return lines;
}

// Keeps, in order, the lines whose "event" equals the given name. A line with no "event" reads as
// an empty string and never matches.
std::vector<QJsonObject> OfKind(const std::vector<QJsonObject>& lines, const char* event) {
    std::vector<QJsonObject> found;
    for (const QJsonObject& o : lines)
        if (o["event"].toString() == QLatin1String(event)) found.push_back(o);
    return found;
}

class CliJson : public CliFixture {};

TEST_F(CliJson, StatusKeepsItsObjectInsideAResultLine) {
    modules.add();
    const CliRun r = run({"status", "--json"});
    ASSERT_EQ(r.status, kExitOk) << r.err.toStdString();
    // With --json, standard error stays empty on success.
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    const auto lines = Lines(r.out);
    const auto results = OfKind(lines, "result");
    ASSERT_EQ(results.size(), 1u);
    const QJsonObject result = results[0];
    // The expected values are those of the emulator's default records.
    EXPECT_EQ(result["device"].toString(), "/dev/hidraw-emu0");
    EXPECT_EQ(result["serial"].toString(), "2206042");
    EXPECT_EQ(result["firmwareBefore"].toString(), "2.1");
    EXPECT_EQ(result["exitStatus"].toInt(), 0);
    // A successful result carries a null error, not an empty string.
    EXPECT_TRUE(result["error"].isNull());
    const QJsonObject o = result["state"].toObject();
    EXPECT_EQ(o["model"].toString(), "VELTRO-208 (STM32F407)");
    EXPECT_EQ(o["softwareCode"].toString(), "0x8101");
    EXPECT_EQ(o["clock"].toString(), "2021-03-04T05:07:09");
    EXPECT_DOUBLE_EQ(o["battery"].toDouble(), 3.1);
    EXPECT_EQ(o["batteryUnit"].toString(), "V");
    const QJsonArray inputs = o["inputs"].toArray();
    ASSERT_EQ(inputs.size(), 10);
    EXPECT_FALSE(inputs[0].toObject()["sensorType"].toString().isEmpty());
    EXPECT_EQ(inputs[0].toObject()["unit"].toString(), QStringLiteral("°C"));
    EXPECT_FALSE(inputs[4].toObject()["sensorType"].toString().isEmpty());
    EXPECT_DOUBLE_EQ(inputs[9].toObject()["value"].toDouble(), 29.5);
    EXPECT_EQ(o["outputs"].toArray()[3].toObject()["unit"].toString(), "V");
    const auto summary = OfKind(lines, "summary");
    ASSERT_EQ(summary.size(), 1u);
    // The summary must be the last line of the stream, not just present in it.
    EXPECT_EQ(lines.back()["event"].toString(), "summary") << "the summary ends the stream";
    EXPECT_EQ(summary[0]["modules"].toInt(), 1);
    EXPECT_EQ(summary[0]["exitStatus"].toInt(), 0);
}

TEST_F(CliJson, AnUnsetClockIsNull) {
    ModuleEmulator& m = modules.add();
    {
        auto lk = m.lock();
        // Zero date and time mean the clock was never set, and the JSON must show null for it.
        m.records().status.date = 0;
        m.records().status.time = 0;
    }
    const auto results = OfKind(Lines(run({"status", "--json"}).out), "result");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0]["state"].toObject()["clock"].isNull());
}

TEST_F(CliJson, FlashReportsProgressAndEveryModuleAFailedOneToo) {
    std::vector<uint8_t> image;
    ASSERT_TRUE(WriteBytes(file("fw.rkv"), MakeImageFile(0x81, image, 31)));
    for (int i = 0; i < 3; ++i) modules.add();
    modules[1].unplugAfterReports(2000);
    const CliRun r = run({"--all", "--json", "flash", file("fw.rkv")});
    EXPECT_EQ(r.status, kExitModuleError);
    EXPECT_TRUE(r.err.isEmpty()) << "nothing on standard error: " << r.err.toStdString();
    const auto lines = Lines(r.out);
    const auto results = OfKind(lines, "result");
    ASSERT_EQ(results.size(), 3u);
    for (const QJsonObject& res : results) {
        // The failing module is recognised by the emulator path of module 1, which is the one
        // unplugged.
        const bool failed = res["device"].toString() == EmulatorSource::pathOf(1);
        EXPECT_EQ(res["exitStatus"].toInt(), failed ? kExitModuleError : kExitOk);
        EXPECT_EQ(res["firmwareBefore"].toString(), "2.1");
        if (failed) {
            EXPECT_FALSE(res["error"].toString().isEmpty());
            // Its firmware stays at the old version, since the update never finished.
            EXPECT_TRUE(res["firmwareAfter"].toString() == "2.1");
        } else {
            EXPECT_TRUE(res["error"].isNull());
            EXPECT_EQ(res["firmwareAfter"].toString(), "3.4");
        }
        EXPECT_EQ(res["serial"].toString(), "2206042");
    }
    const auto progress = OfKind(lines, "progress");
    ASSERT_FALSE(progress.empty());
    bool sawFull = false;
    for (const QJsonObject& p : progress) {
        EXPECT_TRUE(p.contains("blocks") && p.contains("blockCount") && p.contains("percent") &&
                    p.contains("blocksPerSecond"));
        // At least one progress event must report the full 4096 blocks at 100 percent.
        if (p["percent"].toInt() == 100 && p["blocks"].toInt() == 4096) sawFull = true;
        EXPECT_FALSE(p["device"].toString().isEmpty());
    }
    EXPECT_TRUE(sawFull);
    const auto summary = OfKind(lines, "summary");
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0]["succeeded"].toInt(), 2);
    EXPECT_EQ(summary[0]["failed"].toInt(), 1);
}

TEST_F(CliJson, ABadFileIsAMessageAndASummary) {
    modules.add();
    const CliRun r = run({"--json", "flash", file("none.rkv")});
    EXPECT_EQ(r.status, kExitBadFile);
    const auto lines = Lines(r.out);
    const auto messages = OfKind(lines, "message");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0]["text"].toString().startsWith(file("none.rkv") + ": нет такого файла"));
    // A file refusal is not tied to any module, so its device is null.
    EXPECT_TRUE(messages[0]["device"].isNull());
    ASSERT_EQ(OfKind(lines, "summary").size(), 1u);
    // The summary also carries the bad-file exit status.
    EXPECT_EQ(OfKind(lines, "summary")[0]["exitStatus"].toInt(), kExitBadFile);
}

TEST_F(CliJson, NumbersIgnoreTheLocale) {
    // The process's C locale set to Russian: the JSON and the progress keep
    // the decimal point.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // The name is copied because the string setlocale returns may be overwritten by the next call.
    const std::string saved = previous ? previous : "C";
    ASSERT_NE(std::setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr) << "the ru_RU.UTF-8 locale is missing";
    modules.add();
    const CliRun r = run({"--json", "status"});
    // The locale is put back right after the run, before the checks, so a failed expectation does
    // not leave it Russian.
    std::setlocale(LC_ALL, saved.c_str());
    // A decimal point and not a comma, whatever the process locale.
    EXPECT_TRUE(r.out.contains("\"battery\":3.1")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("\"value\":29.5")) << r.out.toStdString();
}

TEST_F(CliJson, VersionIsThePackageVersion) {
    const CliRun r = run({"--version"});
    EXPECT_EQ(r.status, kExitOk);
    // Anchored: the whole output is the name, three dot-separated numbers, and one newline.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^rkv210-cli \\d+\\.\\d+\\.\\d+\n$")).match(r.out).hasMatch())
        << r.out.toStdString();
}

TEST_F(CliJson, LogAppendsOneRecordPerModuleAndNeverOverwrites) {
    modules.add();
    modules.add();
    {
        auto lk = modules[1].lock();
        // The second module is expected to log under serial 2206043, the first under 2206042.
        modules[1].records().avsnc.serialNumber = 43;
    }
    const QString logDir = file("log");
    ASSERT_TRUE(QDir().mkpath(logDir));
    // Two runs append to the same folder, so each module's file must hold two records, not one.
    ASSERT_EQ(run({"--all", "--log", logDir, "backup", file("m.cfg")}).status, kExitOk);
    ASSERT_EQ(run({"--all", "--log", logDir, "status"}).status, kExitOk);
    for (const char* serial : {"2206042", "2206043"}) {
        const QByteArray text = ReadBytes(QDir(logDir).filePath(QString::fromUtf8(serial) + ".jsonl"));
        // trimmed drops the final newline, so split gives exactly the records.
        const QList<QByteArray> records = text.trimmed().split('\n');
        ASSERT_EQ(records.size(), 2) << serial << "\n" << text.toStdString();
        const QJsonObject first = QJsonDocument::fromJson(records[0]).object();
        EXPECT_EQ(first["serial"].toString(), serial);
        EXPECT_FALSE(first["host"].toString().isEmpty());
        EXPECT_FALSE(first["version"].toString().isEmpty());
        EXPECT_TRUE(QDateTime::fromString(first["date"].toString(), Qt::ISODate).isValid());
        EXPECT_FALSE(first["device"].toString().isEmpty());
        EXPECT_EQ(first["identity"].toString(), "0483:5750");
        // An 8-character CRC string. A backup does not change the configuration, so the CRCs
        // before and after are equal.
        EXPECT_EQ(first["configCrcBefore"].toString().size(), 8);
        EXPECT_EQ(first["configCrcBefore"], first["configCrcAfter"]);
        const QJsonArray steps = first["steps"].toArray();
        // Each run adds one record with one step.
        ASSERT_EQ(steps.size(), 1);
        EXPECT_EQ(steps[0].toObject()["command"].toString(), "backup");
        EXPECT_GE(steps[0].toObject()["seconds"].toDouble(), 0.0);
        EXPECT_EQ(QJsonDocument::fromJson(records[1]).object()["steps"].toArray()[0].toObject()["command"].toString(),
                  "status");
    }
}

TEST_F(CliJson, AMissingLogFolderIsABadFileBeforeAnyModule) {
    modules.add();
    // The missing log folder is reported as a bad file before any module is contacted.
    const CliRun r = run({"--log", file("nolog"), "status"});
    EXPECT_EQ(r.status, kExitBadFile);
    EXPECT_EQ(modules[0].receivedCount(), 0u);
}

}  // namespace
}  // namespace rkv::test
