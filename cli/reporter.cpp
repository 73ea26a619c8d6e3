/*
 * Builds the JSON object of a module's result and implements the two reporters. TextReporter hands
 * live messages and progress to the Board and prints each module's step outputs, then a totals
 * block, only when summary is called. JsonReporter writes every event at once as one compact
 * object per line, holding mutex_ around every write, and tracks per-slot labels and the last
 * reported stage and percent. Both count a module as differing only through Differs. The JSON
 * summary also folds in the flags set by filesCompared and checkedWithoutModule.
 */
#include "cli/reporter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

#include "cli/render.h"
#include "model/text.h"

namespace rkv::cli {

namespace {

// An empty text becomes JSON null, so a reader sees a missing field as null rather than "".
QJsonValue TextOrNull(const QString& text) { return text.isEmpty() ? QJsonValue() : QJsonValue(text); }

// Eight uppercase hex digits, zero-padded, so 0x1F gives "0000001F".
QString CrcText(uint32_t crc) { return QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0')).toUpper(); }

QJsonValue CrcOrNull(const std::optional<uint32_t>& crc) {
    return crc ? QJsonValue(CrcText(*crc)) : QJsonValue();
}

// UTC in ISO 8601 with milliseconds: "2026-12-17T14:05:03.120Z"; null when not set.
QJsonValue UtcText(const QDateTime& time) {
    return time.isValid() ? QJsonValue(time.toUTC().toString(Qt::ISODateWithMs)) : QJsonValue();
}

// Rounds to a step of 1 / scale: with scale 1000, 1.23456 becomes 1.235.
double Rounded(double value, double scale) { return std::round(value * scale) / scale; }

// A module whose chain ended at a diff that found differences: a result, not
// an error.
bool Differs(const ModuleResult& r) {
    // Only the last step counts: kExitDifferent with any other last step is treated as an error.
    return r.status == kExitDifferent && !r.steps.empty() && r.steps.back().command == QLatin1String("diff");
}

}  // namespace

QJsonObject ResultJson(const ModuleResult& r) {
    QJsonObject o;
    o[QStringLiteral("device")] = r.device;
    // Both ids zero mean no identity was read, and the field is then null.
    o[QStringLiteral("identity")] = r.vendorId == 0 && r.productId == 0
                                        ? QJsonValue()
                                        : QJsonValue(QString::asprintf("%04x:%04x", r.vendorId, r.productId));
    o[QStringLiteral("model")] = TextOrNull(r.model);
    o[QStringLiteral("softwareCode")] = TextOrNull(r.softwareCode);
    // The serial after the chain wins when set. serialBefore is added only when a known earlier
    // number changed, for example "2206042" before and "2405017" after.
    o[QStringLiteral("serial")] = TextOrNull(r.serialAfter.isEmpty() ? r.serialBefore : r.serialAfter);
    if (r.serialAfter != r.serialBefore && !r.serialBefore.isEmpty())
        o[QStringLiteral("serialBefore")] = r.serialBefore;
    o[QStringLiteral("firmwareBefore")] = TextOrNull(r.firmwareBefore);
    o[QStringLiteral("firmwareAfter")] = TextOrNull(r.firmwareAfter);
    o[QStringLiteral("configCrcBefore")] = CrcOrNull(r.configCrcBefore);
    o[QStringLiteral("configCrcAfter")] = CrcOrNull(r.configCrcAfter);
    o[QStringLiteral("exitStatus")] = r.status;
    o[QStringLiteral("error")] = TextOrNull(r.error);
    if (!r.plannedSerial.isEmpty()) o[QStringLiteral("plannedSerial")] = r.plannedSerial;
    // An interruption adds the result word together with the step and the progress it reached.
    if (r.interrupted) {
        o[QStringLiteral("result")] = QStringLiteral("interrupted");
        o[QStringLiteral("interruptedStep")] = r.interrupted->step;
        o[QStringLiteral("progress")] = r.interrupted->progress;
    }
    QJsonArray steps;
    for (const StepResult& s : r.steps) {
        QJsonObject step;
        step[QStringLiteral("command")] = s.command;
        if (!s.file.isEmpty()) step[QStringLiteral("file")] = s.file;
        step[QStringLiteral("exitStatus")] = s.status;
        if (s.skipped) step[QStringLiteral("skipped")] = true;
        // Seconds are rounded to milliseconds.
        step[QStringLiteral("seconds")] = Rounded(s.seconds, 1000.0);
        step[QStringLiteral("error")] = TextOrNull(s.error);
        if (!s.imageSha256.isEmpty()) step[QStringLiteral("imageSha256")] = s.imageSha256;
        if (!s.values.empty()) {
            QJsonObject values;
            for (const auto& [name, value] : s.values) values[name] = value;
            step[QStringLiteral("values")] = values;
        }
        steps.append(step);
    }
    o[QStringLiteral("steps")] = steps;
    // Every value the chain wrote by name, a later step's over an earlier one's.
    QJsonObject values;
    // Names repeated across steps keep the last step's value. The top-level imageSha256 is
    // likewise the last step's that has one.
    for (const StepResult& s : r.steps)
        for (const auto& [name, value] : s.values) values[name] = value;
    if (!values.isEmpty()) o[QStringLiteral("values")] = values;
    for (const StepResult& s : r.steps)
        if (!s.imageSha256.isEmpty()) o[QStringLiteral("imageSha256")] = s.imageSha256;
    o[QStringLiteral("station")] = TextOrNull(r.station);
    o[QStringLiteral("operator")] = TextOrNull(r.operatorName);
    o[QStringLiteral("attempt")] = r.attempt;
    o[QStringLiteral("startedAt")] = UtcText(r.startedAt);
    o[QStringLiteral("finishedAt")] = UtcText(r.finishedAt);
    // The state comes from the latest step that left a StatusSnapshot, and is omitted when none
    // did.
    if (const StatusSnapshot* state = LastOutput<StatusSnapshot>(r)) o[QStringLiteral("state")] = StatusJson(*state);
    return o;
}

// --- text ---------------------------------------------------------------------

TextReporter::TextReporter(Console& console, int modules, QString command)
    : console_(console), board_(console, modules), command_(std::move(command)) {}

void TextReporter::setModules(int count) { board_.setModules(count); }
void TextReporter::setLabel(int slot, const QString& label) { board_.setLabel(slot, label); }
// A message may quote a module's or a file's text: a terminal shows its
// control characters, and the lines stay lines.
void TextReporter::message(int slot, const QString& text) { board_.message(slot, VisibleLines(text)); }
void TextReporter::progress(int slot, const QString& status, const UpdateProgress& p) {
    board_.progress(slot, status, p);
}
void TextReporter::finishProgress(int slot, const QString& finalStatus) { board_.finishProgress(slot, finalStatus); }
// Does nothing on purpose: a module's step outputs are printed together in summary, in module
// order.
void TextReporter::result(int, const ModuleResult&) {}
// A run-level output goes to standard output as soon as it is made.
void TextReporter::output(int, const StepOutput& output) { console_.out(OutputText(output)); }
void TextReporter::tick() { board_.redraw(); }

// For list, a failed module gets a short line instead: kExitNoAccess reads "нет доступа", and any
// other failure "не отвечает". Modules with no text are skipped, and for status a blank line
// separates modules. The totals go to standard error, and only for two or more modules. Each
// module is classed in the order success, difference, interruption, error.
void TextReporter::summary(const std::vector<ModuleResult>& results, int) {
    // The command's own lines on standard output, in the order of the modules.
    bool first = true;
    for (const ModuleResult& r : results) {
        if (command_ == QLatin1String("list") && r.status != kExitOk) {
            const QString what =
                r.status == kExitNoAccess ? QStringLiteral("нет доступа") : QStringLiteral("не отвечает");
            console_.out(QStringLiteral("%1  %2  %3\n")
                             .arg(r.device, QString::asprintf("%04x:%04x", r.vendorId, r.productId), what));
            continue;
        }
        QString text = command_ == QLatin1String("list") ? ListLine(r) : QString();
        for (const StepResult& s : r.steps)
            if (s.output) text += OutputText(*s.output);
        if (text.isEmpty()) continue;
        if (!first && command_ == QLatin1String("status")) console_.out(QStringLiteral("\n"));
        console_.out(text);
        first = false;
    }
    if (results.size() < 2) return;
    int good = 0, different = 0;
    QString text = QStringLiteral("Итог:\n");
    for (const ModuleResult& r : results) {
        good += r.status == kExitOk ? 1 : 0;
        different += Differs(r) ? 1 : 0;
        QString line = r.status == kExitOk ? QStringLiteral("успешно")
                       : Differs(r)        ? QStringLiteral("отличается")
                       : r.interrupted     ? QStringLiteral("прервано (код %1)").arg(r.status)
                                           : QStringLiteral("ошибка (код %1)").arg(r.status);
        // The cause, as the result's error begins with it.
        if (r.status != kExitOk && !Differs(r) && !r.error.isEmpty())
            line += QStringLiteral(": %1").arg(VisibleText(r.error.section(QLatin1Char('\n'), 0, 0)));
        if (r.serialAfter != r.serialBefore && !r.serialAfter.isEmpty())
            line += QStringLiteral(", серийный номер %1").arg(r.serialAfter);
        text += QStringLiteral("  %1: %2\n").arg(r.device, line);
    }
    text += QStringLiteral("Модулей: %1, успешно: %2").arg(results.size()).arg(good);
    if (different > 0) text += QStringLiteral(", отличается: %1").arg(different);
    // Everything not successful and not differing counts as an error, interrupted modules
    // included. The parenthesis only repeats how many of them were interrupted.
    text += QStringLiteral(", с ошибкой: %1").arg(static_cast<int>(results.size()) - good - different);
    int interrupted = 0;
    for (const ModuleResult& r : results) interrupted += r.interrupted ? 1 : 0;
    if (interrupted > 0) text += QStringLiteral(" (прервано: %1)").arg(interrupted);
    text += QLatin1Char('\n');
    console_.err(text);
}

// --- JSON Lines -----------------------------------------------------------------

JsonReporter::JsonReporter(Console& console, int modules) : console_(console) {
    // Keeps at least one slot, so slot 0 stays valid even with zero modules.
    slots_.resize(static_cast<size_t>(modules > 0 ? modules : 1));
}

// A compact document plus a newline makes one JSON Lines record. Every caller holds mutex_ before
// calling.
void JsonReporter::emitLine(QJsonObject o) {
    console_.out(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) + QLatin1Char('\n'));
}

// Slot -1, the run, gives null. Any other slot must be below slots_.size(), because it is not
// checked here.
QJsonValue JsonReporter::device(int slot) const {
    if (slot < 0) return QJsonValue();
    return slots_[static_cast<size_t>(slot)].label;
}

void JsonReporter::setModules(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Resizing keeps the labels of the slots that remain.
    slots_.resize(static_cast<size_t>(count > 0 ? count : 1));
}

void JsonReporter::setLabel(int slot, const QString& label) {
    std::lock_guard<std::mutex> lock(mutex_);
    slots_[static_cast<size_t>(slot)].label = label;
}

void JsonReporter::message(int slot, const QString& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    QJsonObject o;
    o[QStringLiteral("event")] = QStringLiteral("message");
    o[QStringLiteral("device")] = device(slot);
    QString t = text;
    while (t.endsWith(QLatin1Char('\n'))) t.chop(1);
    o[QStringLiteral("text")] = t;
    emitLine(o);
}

void JsonReporter::progress(int slot, const QString& status, const UpdateProgress& p) {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot& s = slots_[static_cast<size_t>(slot)];
    const int percent = p.blockCount > 0 ? p.blocksDone * 100 / p.blockCount : 0;
    // One line per stage and per whole percent: at most a few hundred lines
    // for an update, whatever its speed.
    if (status == s.status && percent == s.percent) return;
    s.status = status;
    s.percent = percent;
    QJsonObject o;
    o[QStringLiteral("event")] = QStringLiteral("progress");
    o[QStringLiteral("device")] = device(slot);
    o[QStringLiteral("stage")] = status;
    o[QStringLiteral("blocks")] = p.blocksDone;
    o[QStringLiteral("blockCount")] = p.blockCount;
    o[QStringLiteral("percent")] = percent;
    o[QStringLiteral("blocksPerSecond")] = Rounded(BlockRate(p), 10.0);
    // 128 bytes a block.
    o[QStringLiteral("bytesPerSecond")] = std::round(BlockRate(p) * 128.0);
    emitLine(o);
}

void JsonReporter::finishProgress(int slot, const QString& finalStatus) {
    // A failed update (empty status) writes nothing, and this is checked before taking the lock.
    if (finalStatus.isEmpty()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    QJsonObject o;
    o[QStringLiteral("event")] = QStringLiteral("message");
    o[QStringLiteral("device")] = device(slot);
    o[QStringLiteral("text")] = finalStatus;
    emitLine(o);
}

void JsonReporter::emitRows(int slot, const std::vector<QJsonObject>& rows) {
    // Each row is copied so event and device can be added; these overwrite any same-named fields
    // of the row.
    for (QJsonObject row : rows) {
        row[QStringLiteral("event")] = QStringLiteral("row");
        row[QStringLiteral("device")] = device(slot);
        emitLine(row);
    }
}

void JsonReporter::output(int slot, const StepOutput& output) {
    std::lock_guard<std::mutex> lock(mutex_);
    emitRows(slot, OutputRows(output));
}

void JsonReporter::result(int slot, const ModuleResult& r) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A diff's (a network check's) rows come just before the module's result line.
    for (const StepResult& s : r.steps)
        if (s.output) emitRows(slot, OutputRows(*s.output));
    QJsonObject o = ResultJson(r);
    o[QStringLiteral("event")] = QStringLiteral("result");
    // history: the kept configurations (not in the log's records).
    if (const HistoryOutput* history = LastOutput<HistoryOutput>(r)) o[QStringLiteral("history")] = HistoryJson(*history);
    emitLine(o);
}

void JsonReporter::summary(const std::vector<ModuleResult>& results, int status) {
    std::lock_guard<std::mutex> lock(mutex_);
    int good = 0, different = 0;
    for (const ModuleResult& r : results) {
        good += r.status == kExitOk ? 1 : 0;
        different += Differs(r) ? 1 : 0;
    }
    // A file comparison that found differences adds one to the different count.
    different += filesDifferent_ ? 1 : 0;
    int interrupted = 0;
    for (const ModuleResult& r : results) interrupted += r.interrupted ? 1 : 0;
    QJsonObject o;
    o[QStringLiteral("event")] = QStringLiteral("summary");
    o[QStringLiteral("modules")] = static_cast<int>(results.size());
    o[QStringLiteral("succeeded")] = good;
    if (different > 0) o[QStringLiteral("different")] = different;
    // The file difference is taken back out here, so it does not lower the failed count, and a
    // network check that got no answer adds one. With 3 modules, 1 succeeded, 1 differing and
    // differing files, this gives 3 - 1 - (2 - 1) = 1 failed.
    o[QStringLiteral("failed")] =
        static_cast<int>(results.size()) - good - (different - (filesDifferent_ ? 1 : 0)) + (checkFailed_ ? 1 : 0);
    if (interrupted > 0) o[QStringLiteral("interrupted")] = interrupted;
    o[QStringLiteral("exitStatus")] = status;
    emitLine(o);
}

std::unique_ptr<Reporter> MakeReporter(bool json, Console& console, int modules, const QString& command) {
    // JSON mode ignores the command; only the text reporter uses it, to choose per-command layout.
    if (json) return std::make_unique<JsonReporter>(console, modules);
    return std::make_unique<TextReporter>(console, modules, command);
}

}  // namespace rkv::cli
