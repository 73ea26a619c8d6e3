// The production log: for every module a run handles, one JSON record is
// appended to DIR/<serial>.jsonl (date, host, program version, device path,
// identity, firmware and configuration CRC before and after, each step with
// its duration, the result). A record is only ever appended, never replaced.
#pragma once

#include <QJsonObject>
#include <QString>
#include <map>
#include <vector>
#include <mutex>

#include "cli/reporter.h"

namespace rkv::cli {

// The program version (the package's).
QString ProgramVersion();

// The result records of one unit's log file, in the order written: a line
// is a record when it is whole (ends with its line end) and holds a JSON
// object with an exit status; a reservation is not a result. `incomplete`
// counts the lines that are not whole yet (another station appending) or
// cannot be read.
std::vector<QJsonObject> ResultRecords(const QByteArray& bytes, int* incomplete = nullptr);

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
    // Reserves `serial` for the unit at `device` before any module is
    // touched: its file is created holding a "reserved" record, only when
    // there is none (one step, so that two stations sharing the folder never
    // both get a number).
    enum class Reservation { Reserved, Held, Failed };
    Reservation reserve(const QString& serial, const QString& device, QString& error);
    // Gives a reserved number back (the unit did not get it): its file goes
    // when it holds nothing but the reservation.
    void release(const QString& serial);
    // The unit's results the log holds so far.
    int resultCount(const QString& serial) const;
    // Whether the log holds a record of a unit with `serial`.
    bool holds(const QString& serial) const;
    // The record as it is written (one line of JSON, no line end).
    static QJsonObject Record(const ModuleResult& r);

private:
    QString dir_;
    std::mutex mutex_;
    std::map<QString, qint64> reserved_;  // serial: the size of its reservation record
};

}  // namespace rkv::cli
