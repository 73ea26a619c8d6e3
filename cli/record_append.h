// Appends one record (a line of the log, a row of a CSV file) so that it is
// either whole in the file or absent: one write of the whole record on a
// descriptor opened for appending; a write that stops short (a full disk, a
// file size limit) is cut back to where the record began, and when even that
// fails the next record starts on a line of its own, so a reader of lines
// loses only the cut one.
#pragma once

#include <QByteArray>
#include <QString>

namespace rkv::cli {

// Appends `record` (ending with its line end) to the file at `path`,
// creating it when `create`; the system error, or 0 when it is whole in the
// file.
int AppendRecord(const QString& path, const QByteArray& record, bool create);

// Creates the file at `path` holding `record` only when no file is there
// (the test and the creation are one step); the system error otherwise
// (EEXIST when a file was there).
int CreateWithRecord(const QString& path, const QByteArray& record);

// Appends `record` on an open descriptor (O_APPEND); as AppendRecord.
int AppendRecordTo(int fd, const QByteArray& record);

}  // namespace rkv::cli
