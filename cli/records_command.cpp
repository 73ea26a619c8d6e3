/*
 * Builds the records summary from a log folder. ReadRecords parses each readable *.jsonl file,
 * keeps the latest result that passes the date filter, turns it into a UnitResult and tallies it
 * by outcome and by cause. RecordsCsv writes those rows with the format's separator, and
 * RunRecords checks the folder, applies --since, writes the CSV when asked and hands the summary
 * to the reporter. ReadSinceOption checks the date text that RunRecords later parses again.
 */
#include "cli/records_command.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>

#include "cli/module_log.h"
#include "cli/reporter.h"
#include "operations/status_recorder.h"

namespace rkv::cli {

namespace {

QString Text(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toString(); }

// When a result ended: its finishedAt, or, in a record written before
// results carried it, its local date taken to UTC.
QDateTime FinishedAt(const QJsonObject& o) {
    // When both finishedAt and date fail to parse, the time stays invalid and the result counts as
    // undated below.
    QDateTime t = QDateTime::fromString(Text(o, "finishedAt"), Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(Text(o, "date"), Qt::ISODate);
    return t.toUTC();
}

QString Outcome(const QJsonObject& o) {
    // An interrupted result wins over its exit status; otherwise an exit status of 0, or a missing
    // one (toInt gives 0), is ok.
    if (Text(o, "result") == QLatin1String("interrupted")) return QStringLiteral("interrupted");
    return o.value(QLatin1String("exitStatus")).toInt() == 0 ? QStringLiteral("ok") : QStringLiteral("failed");
}

UnitResult UnitOf(const QString& serial, const QJsonObject& o) {
    UnitResult u;
    // The file's base name stands in when the record has no string serial.
    u.serial = o.value(QLatin1String("serial")).isString() ? Text(o, "serial") : serial;
    const QDateTime finished = FinishedAt(o);
    u.finishedAt = finished.isValid() ? finished.toString(Qt::ISODateWithMs) : QString();
    // host is used only when the station key is absent; an empty station stays empty.
    u.station = o.contains(QLatin1String("station")) ? Text(o, "station") : Text(o, "host");
    u.operatorName = Text(o, "operator");
    u.attempt = o.value(QLatin1String("attempt")).toInt(0);
    u.result = Outcome(o);
    u.exitStatus = o.value(QLatin1String("exitStatus")).toInt();
    // The cause is the error's first line; the window's message follows it.
    u.cause = Text(o, "error").section(QLatin1Char('\n'), 0, 0);
    u.firmware = Text(o, "firmwareAfter");
    u.imageSha256 = Text(o, "imageSha256");
    u.configCrc = Text(o, "configCrcAfter");
    const QJsonObject values = o.value(QLatin1String("values")).toObject();
    // A value that is not a JSON string becomes empty text.
    for (auto it = values.begin(); it != values.end(); ++it) u.values.emplace_back(it.key(), it.value().toString());
    return u;
}

// A CSV cell: quoted when it holds the separator, a quote or a line end.
QString Cell(const QString& text, char separator) {
    // With ';' as separator, a;b becomes "a;b", and say "hi" becomes "say ""hi""".
    if (!text.contains(QLatin1Char(separator)) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    return QLatin1Char('"') + QString(text).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString ValuesText(const UnitResult& u) {
    QStringList parts;
    for (const auto& [name, value] : u.values) parts << name + QLatin1Char('=') + value;
    return parts.join(QStringLiteral("; "));
}

}  // namespace

RecordsSummary ReadRecords(const QString& dir, const std::optional<QDate>& since) {
    RecordsSummary summary;
    const QFileInfoList files =
        QDir(dir).entryInfoList({QStringLiteral("*.jsonl")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& info : files) {
        QFile f(info.filePath());
        if (!f.open(QIODevice::ReadOnly)) continue;
        // What the file holds now; a station appending meanwhile leaves at
        // most a last line that is not whole yet.
        const std::vector<QJsonObject> records = ResultRecords(f.readAll(), &summary.incomplete);
        const QJsonObject* latest = nullptr;
        QDateTime latestAt;
        for (const QJsonObject& o : records) {
            const QDateTime at = FinishedAt(o);
            // With --since, undated results are dropped as well as earlier ones.
            if (since && (!at.isValid() || at.date() < *since)) continue;
            // A later or equal dated result replaces the chosen one, so on a tie the later line
            // wins. An undated choice is replaced by whatever follows, and an undated result never
            // replaces a dated one. For example, 10:00, undated, 09:00 keeps 10:00.
            if (latest == nullptr || !latestAt.isValid() || (at.isValid() && at >= latestAt)) {
                // The pointer stays valid because records outlives this loop.
                latest = &o;
                latestAt = at;
            }
        }
        if (latest == nullptr) continue;
        // For 12345.jsonl the serial is 12345; only the last suffix is removed.
        const UnitResult u = UnitOf(info.completeBaseName(), *latest);
        ++summary.byOutcome[u.result];
        if (!u.cause.isEmpty()) ++summary.byCause[u.cause];
        summary.units.push_back(u);
    }
    return summary;
}

QByteArray RecordsCsv(const RecordsSummary& summary, CsvFormat format) {
    const char sep = DialectOf(format).separator;
    const QStringList header = {"serial",     "finishedAt", "station",     "operator",  "attempt", "result",
                                "exitStatus", "cause",      "firmware",    "imageSha256", "configCrc", "values"};
    // Header and rows end with CRLF.
    QString text = header.join(QLatin1Char(sep)) + QStringLiteral("\r\n");
    for (const UnitResult& u : summary.units) {
        const QStringList cells = {u.serial,   u.finishedAt,     u.station,  u.operatorName, QString::number(u.attempt),
                                   u.result,   QString::number(u.exitStatus), u.cause,    u.firmware,
                                   u.imageSha256, u.configCrc,   ValuesText(u)};
        QStringList quoted;
        for (const QString& c : cells) quoted << Cell(c, sep);
        text += quoted.join(QLatin1Char(sep)) + QStringLiteral("\r\n");
    }
    return CsvFileStart(format) + text.toUtf8();
}

bool ReadSinceOption(const QString& text, CliOptions& o, QString& error) {
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    // The pattern fixes the four-two-two digit shape and QDate checks the calendar, so a 30th of
    // February is refused.
    if (!form.match(text).hasMatch() || !QDate::fromString(text, Qt::ISODate).isValid()) {
        error = QStringLiteral("Некорректная дата: %1 (нужно ГГГГ-ММ-ДД).").arg(text);
        return false;
    }
    o.since = text;
    return true;
}

int RunRecords(const CliOptions& o, const QByteArray&, Reporter& reporter) {
    // Expects at least one step, whose file holds the folder.
    const QString& dir = o.steps.front().file;
    if (!QFileInfo(dir).isDir()) {
        reporter.message(-1, QStringLiteral("Папка журнала не найдена: %1").arg(dir));
        return kExitBadFile;
    }
    std::optional<QDate> since;
    // The text was already checked by ReadSinceOption, so it parses to a valid date.
    if (!o.since.isEmpty()) since = QDate::fromString(o.since, Qt::ISODate);
    const RecordsSummary summary = ReadRecords(dir, since);
    if (!o.csv.isEmpty()) {
        StatusRecorder file;
        QString error;
        if (!file.open(o.csv, error) ||
            !file.write(RecordsCsv(summary, o.csvFormat.value_or(CsvFormat::Excel)), error)) {
            reporter.message(-1, error);
            return kExitBadFile;
        }
        file.close();
    }
    // The summary reaches the reporter whether or not a CSV was written.
    reporter.output(-1, summary);
    return kExitOk;
}

}  // namespace rkv::cli
