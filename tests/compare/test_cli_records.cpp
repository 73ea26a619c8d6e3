// The records for the plant's systems: what every result and log record
// carries (station, operator, attempt, times, image checksum), and the
// records command over a log folder others append to.
#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

#include "cli_write_fixture.h"

namespace rkv::test {
namespace {

// Adds helpers to CliWriteFixture for reading JSON-line output and for a log folder inside the
// test directory.
class CliRecords : public CliWriteFixture {
protected:
    // Splits on '\n', skips empty pieces and parses each one; a line that does not parse yields an
    // empty object rather than being dropped, so the counts still see it.
    static std::vector<QJsonObject> Lines(const QByteArray& bytes) {
        std::vector<QJsonObject> lines;
        for (const QByteArray& line : bytes.split('\n'))
            if (!line.isEmpty()) lines.push_back(QJsonDocument::fromJson(line).object());
        return lines;
    }
    // Keeps only the objects whose event field equals event, in their original order.
    static std::vector<QJsonObject> Events(const QString& out, const char* event) {
        std::vector<QJsonObject> found;
        for (const QJsonObject& o : Lines(out.toUtf8()))
            if (o.value("event").toString() == QLatin1String(event)) found.push_back(o);
        return found;
    }
    // mkpath creates the folder if it is missing, so repeated calls return the same existing
    // folder.
    QString logDir() {
        QDir(dir.path()).mkpath("log");
        return file("log");
    }
};

TEST_F(CliRecords, EveryResultCarriesStationOperatorAttemptAndItsTimesInUtc) {
    addSampleModule();
    const QString log = logDir();
    // --log makes the run append its result record to a file for the unit inside that folder.
    const CliRun first = run({"--json", "--log", log, "status"});
    ASSERT_EQ(first.status, 0) << first.out.toStdString();
    const QJsonObject result = Events(first.out, "result").at(0);
    EXPECT_EQ(result.value("station").toString(), QSysInfo::machineHostName());
    // Without --operator the field is null, not an empty string.
    EXPECT_TRUE(result.value("operator").isNull());
    EXPECT_EQ(result.value("attempt").toInt(), 1);
    const QDateTime started = QDateTime::fromString(result.value("startedAt").toString(), Qt::ISODateWithMs);
    const QDateTime finished = QDateTime::fromString(result.value("finishedAt").toString(), Qt::ISODateWithMs);
    ASSERT_TRUE(started.isValid() && finished.isValid()) << first.out.toStdString();
    // finishedAt is written in UTC, with a trailing Z.
    EXPECT_TRUE(result.value("finishedAt").toString().endsWith('Z'));
    EXPECT_EQ(finished.timeSpec(), Qt::UTC);
    EXPECT_LE(started, finished);

    // The unit's second result in the log is its second attempt; the log
    // record carries what the result line carries.
    const CliRun second = run({"--json", "--log", log, "--station", "line-2", "--operator", "Иванов", "status"});
    ASSERT_EQ(second.status, 0);
    const QJsonObject again = Events(second.out, "result").at(0);
    EXPECT_EQ(again.value("attempt").toInt(), 2);
    EXPECT_EQ(again.value("station").toString(), "line-2");
    EXPECT_EQ(again.value("operator").toString(), QStringLiteral("Иванов"));
    // The log file is named after the sample module's serial; after two runs it holds two records,
    // and the second must match the result line field by field.
    const std::vector<QJsonObject> records = Lines(ReadBytes(log + "/2206042.jsonl"));
    ASSERT_EQ(records.size(), 2u);
    for (const char* key : {"station", "operator", "attempt", "startedAt", "finishedAt"})
        EXPECT_EQ(records[1].value(key), again.value(key)) << key;
}

TEST_F(CliRecords, FlashRecordsTheImagesSha256) {
    modules.add();
    std::vector<uint8_t> image;
    // MakeImageFile fills image and returns the file's bytes, which are then written to fw.rkv.
    const QByteArray bytes = MakeImageFile(0x81, image, 7);
    const QString fw = file("fw.rkv");
    ASSERT_TRUE(WriteBytes(fw, bytes));
    const CliRun r = run({"--json", "flash", fw});
    ASSERT_EQ(r.status, 0) << r.out.toStdString();
    // The expected checksum is SHA-256 over the file's whole bytes, as lowercase hex from toHex.
    const QString expected = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    const QJsonObject result = Events(r.out, "result").at(0);
    EXPECT_EQ(result.value("imageSha256").toString(), expected);
    // The same checksum appears again on the first step inside steps.
    EXPECT_EQ(result.value("steps").toArray().at(0).toObject().value("imageSha256").toString(), expected);
}

// A unit's log file as the line writes it: results, a reservation, and
// perhaps a record another station is still appending.
void WriteLog(const QString& path, const QByteArray& text) { ASSERT_TRUE(WriteBytes(path, text)); }

TEST_F(CliRecords, OneRowPerUnitItsLatestResultAndTheSummaryByOutcomeAndCause) {
    const QString log = logDir();
    // 2405017 holds a reservation, a failed first attempt with a two-line error, then a successful
    // second attempt; its row reports the latest one.
    WriteLog(log + "/2405017.jsonl",
             "{\"event\":\"reserved\",\"serial\":\"2405017\"}\n"
             "{\"serial\":\"2405017\",\"exitStatus\":6,\"error\":\"Ошибка обмена с модулем: USB_WriteBlock.\\nподробно\","
             "\"finishedAt\":\"2026-12-01T08:00:00.000Z\",\"station\":\"line-1\",\"attempt\":1}\n"
             "{\"serial\":\"2405017\",\"exitStatus\":0,\"error\":null,\"finishedAt\":\"2026-12-02T09:30:00.000Z\","
             "\"station\":\"line-2\",\"operator\":\"Петров\",\"attempt\":2,\"firmwareAfter\":\"3.4\","
             "\"imageSha256\":\"ab12\",\"configCrcAfter\":\"1A2B3C4D\","
             "\"values\":{\"ip\":\"127.0.0.17\",\"bacnet-password\":\"***\"}}\n");
    // 2405018's second record breaks off mid-line; it is skipped and counted as incomplete, so the
    // unit's row falls back to the failed first attempt.
    WriteLog(log + "/2405018.jsonl",
             "{\"serial\":\"2405018\",\"exitStatus\":6,\"error\":\"Ошибка обмена с модулем: USB_WriteBlock.\","
             "\"finishedAt\":\"2026-12-02T10:00:00.000Z\",\"station\":\"line-1\",\"attempt\":1}\n"
             // Another station is writing this one now.
             "{\"serial\":\"2405018\",\"exitStatus\":0,\"finish");
    // A unit with nothing but a reservation has no result, so it gets no row and is not counted
    // among the modules.
    WriteLog(log + "/2405019.jsonl", "{\"event\":\"reserved\",\"serial\":\"2405019\"}\n");
    // An interrupted unit whose result finished before the --since day used below.
    WriteLog(log + "/2405020.jsonl",
             "{\"serial\":\"2405020\",\"exitStatus\":130,\"result\":\"interrupted\",\"error\":\"Прервано\","
             "\"finishedAt\":\"2026-11-30T10:00:00.000Z\",\"station\":\"line-1\",\"attempt\":1}\n");

    const CliRun text = run({"records", log});
    ASSERT_EQ(text.status, 0) << text.err.toStdString();
    const QStringList lines = text.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3) << text.out.toStdString();
    // The row starts with serial, finish time, station, operator, attempt, then the outcome
    // together with its exit status.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("2405017  2026-12-02T09:30:00.000Z  line-2  Петров  попытка 2  ok (код 0)")))
        << text.out.toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("failed (код 6)")) && lines[1].contains("USB_WriteBlock"))
        << text.out.toStdString();
    // The modules line counts the three units with results, each outcome once.
    EXPECT_TRUE(text.out.contains(QStringLiteral("Модулей: 3 (failed 1, interrupted 1, ok 1)"))) << text.out.toStdString();
    // The cut-off record of 2405018 is the one incomplete record skipped.
    EXPECT_TRUE(text.out.contains(QStringLiteral("Неполных записей пропущено: 1"))) << text.out.toStdString();

    // --since drops 2405020, which finished before that day, so two unit rows and the summary
    // remain.
    const CliRun json = run({"--json", "records", log, "--since", "2026-12-01"});
    ASSERT_EQ(json.status, 0) << json.out.toStdString();
    const std::vector<QJsonObject> rows = Events(json.out, "row");
    ASSERT_EQ(rows.size(), 3u) << json.out.toStdString();
    EXPECT_EQ(rows[0].value("serial").toString(), "2405017");
    EXPECT_EQ(rows[0].value("attempt").toInt(), 2);
    EXPECT_EQ(rows[0].value("imageSha256").toString(), "ab12");
    EXPECT_EQ(rows[0].value("values").toObject().value("bacnet-password").toString(), "***");
    EXPECT_EQ(rows[1].value("cause").toString(), QStringLiteral("Ошибка обмена с модулем: USB_WriteBlock."));
    // The summary arrives as a row event too, told apart by its check field.
    const QJsonObject summary = rows[2];
    EXPECT_EQ(summary.value("check").toString(), "records-summary");
    EXPECT_EQ(summary.value("units").toInt(), 2);
    EXPECT_EQ(summary.value("byOutcome").toObject().value("failed").toInt(), 1);
    EXPECT_EQ(summary.value("byCause").toObject().value(QStringLiteral("Ошибка обмена с модулем: USB_WriteBlock.")).toInt(), 1);
    EXPECT_EQ(summary.value("incomplete").toInt(), 1);

    // The plain format writes comma-separated lines ending in CRLF; with no --since there is a
    // header plus one line per unit, three in all.
    const CliRun csv = run({"records", log, "--csv", file("units.csv"), "--csv-format", "plain"});
    ASSERT_EQ(csv.status, 0) << csv.err.toStdString();
    const QStringList csvLines = QString::fromUtf8(ReadBytes(file("units.csv"))).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(csvLines.size(), 4);
    EXPECT_EQ(csvLines[0], "serial,finishedAt,station,operator,attempt,result,exitStatus,cause,firmware,imageSha256,"
                           "configCrc,values");
    // values are flattened into key=value pairs sorted by key and joined with "; ", so
    // bacnet-password comes before ip.
    EXPECT_EQ(csvLines[1], QStringLiteral("2405017,2026-12-02T09:30:00.000Z,line-2,Петров,2,ok,0,,3.4,ab12,1A2B3C4D,"
                                          "bacnet-password=***; ip=127.0.0.17"));
    // The comma operator runs the default-format export first and then reads its file, which
    // starts with a UTF-8 byte order mark and separates fields with ';'.
    const QByteArray excel = (run({"records", log, "--csv", file("excel.csv")}), ReadBytes(file("excel.csv")));
    EXPECT_TRUE(excel.startsWith("\xEF\xBB\xBFserial;finishedAt;")) << excel.left(40).toStdString();

    const struct {
        QStringList args;
        const char* message;
    } refused[] = {
        {{"records", log, "--since", "2026-13-01"}, "Некорректная дата: 2026-13-01 (нужно ГГГГ-ММ-ДД)."},
        {{"status", "--since", "2026-12-01"}, "Опция --since относится только к команде records."},
        {{"status", "--csv", "x.csv"}, "Опция --csv относится только к командам monitor и records."},
        {{"records", log, "then", "status"}, "Команду records нельзя сочетать с другими через then."},
    };
    // Each misuse ends with status 2 and its message at the very start of standard error.
    for (const auto& c : refused) {
        const CliRun r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_TRUE(r.err.startsWith(QString::fromUtf8(c.message))) << r.err.toStdString();
    }
    // A log folder that does not exist ends the run with status 5.
    EXPECT_EQ(run({"records", file("none")}).status, 5);
}

}  // namespace
}  // namespace rkv::test
