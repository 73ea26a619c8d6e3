/*
 * Writes and reads the production log folder, which holds one JSON Lines file per serial number
 * named by fileFor. append adds a result record and reserve creates a file holding a "reserved"
 * record. reserve and release work as a pair: reserved_ keeps the size of the reservation record,
 * and release deletes the file only while it still has that size. ResultRecords parses a file's
 * bytes back into result records for resultCount. The mutex guards reserved_ and orders this
 * process's appends.
 */
#include "cli/module_log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QJsonDocument>
#include <cerrno>
#include <map>

#include "app/config_file.h"
#include "app/file_errors.h"
#include "cli/record_append.h"

#ifndef RKV210_VERSION
#define RKV210_VERSION "0"
#endif

namespace rkv::cli {

QString ProgramVersion() { return QStringLiteral(RKV210_VERSION); }

// The checks run in order (exists, is a folder, writable) and the first failing one sets the
// message.
bool ModuleLog::check(QString& error) const {
    const QFileInfo info(dir_);
    if (!info.exists()) {
        error = QStringLiteral("Папка журнала не найдена: %1").arg(dir_);
        return false;
    }
    if (!info.isDir()) {
        error = QStringLiteral("Журнал: %1 — не папка").arg(dir_);
        return false;
    }
    if (!info.isWritable()) {
        error = QStringLiteral("Журнал: нет доступа на запись в папку %1").arg(dir_);
        return false;
    }
    return true;
}

// An empty serial is logged to "unidentified.jsonl".
QString ModuleLog::fileFor(const QString& serial) const {
    return QDir(dir_).filePath((serial.isEmpty() ? QStringLiteral("unidentified") : serial) +
                               QStringLiteral(".jsonl"));
}

// An empty file counts as holding nothing.
bool ModuleLog::holds(const QString& serial) const {
    const QFileInfo info(fileFor(serial));
    return info.isFile() && info.size() > 0;
}

QJsonObject ModuleLog::Record(const ModuleResult& r) {
    QJsonObject o = ResultJson(r);
    // Local time with its offset from UTC: "2026-12-16T21:05:03+03:00".
    const QDateTime now = QDateTime::currentDateTime();
    o[QStringLiteral("date")] = now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate);
    o[QStringLiteral("host")] = QSysInfo::machineHostName();
    o[QStringLiteral("version")] = ProgramVersion();
    return o;
}

bool ModuleLog::append(const ModuleResult& r, QString& error) {
    // The serial after the run is preferred, so a unit given a new number is logged under that
    // number.
    const QString serial = r.serialAfter.isEmpty() ? r.serialBefore : r.serialAfter;
    const QString path = fileFor(serial);
    // The line is built before the lock; only the check and the write are serialized.
    const QByteArray line = QJsonDocument(Record(r)).toJson(QJsonDocument::Compact) + '\n';
    std::lock_guard<std::mutex> lock(mutex_);
    // Only a regular file is appended to: a FIFO would hold the run up, a
    // device would swallow the record.
    if (const QString refused = RefusedTargetReason(path); !refused.isEmpty()) {
        error = QStringLiteral("Журнал не записан: %1\n%2").arg(path, refused);
        return false;
    }
    // One write of the whole line on a descriptor opened for appending:
    // records of two runs never interleave, and a record the disk could not
    // take is taken back whole.
    if (const int e = AppendRecord(path, line, true); e != 0) {
        error = QStringLiteral("Журнал не записан: %1\n%2").arg(path, SystemErrorText(e));
        return false;
    }
    return true;
}

}  // namespace rkv::cli

namespace rkv::cli {

namespace {

QByteArray ReservationRecord(const QString& serial, const QString& device) {
    QJsonObject o;
    o[QStringLiteral("event")] = QStringLiteral("reserved");
    o[QStringLiteral("serial")] = serial;
    o[QStringLiteral("device")] = device;
    const QDateTime now = QDateTime::currentDateTime();
    o[QStringLiteral("date")] = now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate);
    o[QStringLiteral("host")] = QSysInfo::machineHostName();
    o[QStringLiteral("version")] = ProgramVersion();
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

}  // namespace

// CreateWithRecord fails with EEXIST when the file is there, which gives Held without an error.
// The size is remembered only for a reservation this log made.
ModuleLog::Reservation ModuleLog::reserve(const QString& serial, const QString& device, QString& error) {
    const QString path = fileFor(serial);
    const QByteArray record = ReservationRecord(serial, device);
    const int e = CreateWithRecord(path, record);
    if (e == EEXIST) return Reservation::Held;
    if (e != 0) {
        error = QStringLiteral("Журнал не записан: %1\n%2").arg(path, SystemErrorText(e));
        return Reservation::Failed;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    reserved_[serial] = record.size();
    return Reservation::Reserved;
}

// In "{a}\n\n{b}" the blank line is skipped and "{b}" is counted incomplete for lacking its line
// end. Whole objects without "exitStatus", such as reservations, are dropped without being
// counted.
std::vector<QJsonObject> ResultRecords(const QByteArray& bytes, int* incomplete) {
    std::vector<QJsonObject> records;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', start);
        const QByteArray line = bytes.mid(start, end < 0 ? -1 : end - start).trimmed();
        start = end < 0 ? bytes.size() : end + 1;
        if (line.isEmpty()) continue;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        if (end < 0 || error.error != QJsonParseError::NoError || !doc.isObject()) {
            if (incomplete != nullptr) ++*incomplete;
            continue;
        }
        const QJsonObject o = doc.object();
        if (o.contains(QStringLiteral("exitStatus"))) records.push_back(o);
    }
    return records;
}

// The count is 0 when the log is off, the serial is empty or the file cannot be opened.
int ModuleLog::resultCount(const QString& serial) const {
    if (!enabled() || serial.isEmpty()) return 0;
    QFile f(fileFor(serial));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return static_cast<int>(ResultRecords(f.readAll()).size());
}

// A serial this log did not reserve is left alone.
void ModuleLog::release(const QString& serial) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = reserved_.find(serial);
    if (it == reserved_.end()) return;
    const QString path = fileFor(serial);
    // Only the reservation itself: a record appended since stays.
    if (QFileInfo(path).size() == it->second) QFile::remove(path);
    reserved_.erase(it);
}

}  // namespace rkv::cli
