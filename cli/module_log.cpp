#include "cli/module_log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QJsonDocument>
#include <cerrno>

#include "app/config_file.h"
#include "app/file_errors.h"

#ifndef RKV210_VERSION
#define RKV210_VERSION "0"
#endif

namespace rkv::cli {

QString ProgramVersion() { return QStringLiteral(RKV210_VERSION); }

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

QString ModuleLog::fileFor(const QString& serial) const {
    return QDir(dir_).filePath((serial.isEmpty() ? QStringLiteral("unidentified") : serial) +
                               QStringLiteral(".jsonl"));
}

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
    const QString serial = r.serialAfter.isEmpty() ? r.serialBefore : r.serialAfter;
    const QString path = fileFor(serial);
    const QByteArray line = QJsonDocument(Record(r)).toJson(QJsonDocument::Compact) + '\n';
    std::lock_guard<std::mutex> lock(mutex_);
    // Only a regular file is appended to: a FIFO would hold the run up, a
    // device would swallow the record.
    if (const QString refused = RefusedTargetReason(path); !refused.isEmpty()) {
        error = QStringLiteral("Журнал не записан: %1\n%2").arg(path, refused);
        return false;
    }
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        const int e = errno;
        error = QStringLiteral("Журнал не записан: %1\n%2").arg(path, e != 0 ? SystemErrorText(e) : file.errorString());
        return false;
    }
    // One write of the whole line: records of two runs never interleave.
    if (file.write(line) != line.size()) {
        const int e = errno;
        error = QStringLiteral("Журнал не записан: %1\n%2").arg(path, e != 0 ? SystemErrorText(e) : file.errorString());
        return false;
    }
    return true;
}

}  // namespace rkv::cli
