// The production log: for every module a run handles, one JSON record is
// appended to DIR/<serial>.jsonl (date, host, program version, device path,
// identity, firmware and configuration CRC before and after, each step with
// its duration, the result). A record is only ever appended, never replaced.
#pragma once

#include <QJsonObject>
#include <QString>
#include <mutex>

#include "cli/reporter.h"

namespace rkv::cli {

// The program version (the package's).
QString ProgramVersion();

class ModuleLog {
public:
    explicit ModuleLog(QString dir) : dir_(std::move(dir)) {}
    bool enabled() const { return !dir_.isEmpty(); }
    // The folder is there and writable; false with `error` set otherwise.
    bool check(QString& error) const;
    // The file of a serial number ("2206042.jsonl").
    QString fileFor(const QString& serial) const;
    // Appends the record of `r`; false with `error` set when it cannot.
    bool append(const ModuleResult& r, QString& error);
    // Whether the log holds a record of a unit with `serial`.
    bool holds(const QString& serial) const;
    // The record as it is written (one line of JSON, no line end).
    static QJsonObject Record(const ModuleResult& r);

private:
    QString dir_;
    std::mutex mutex_;
};

}  // namespace rkv::cli
