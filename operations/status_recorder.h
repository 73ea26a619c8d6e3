// Writes status rows into a file the user chose, one row at a time, each put
// on the disk at once so that what was recorded stays readable when the disk
// fills up or the stick is pulled out. The first failure stops the recording
// with a Russian message that names the file and the cause.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "app/platform_file.h"

namespace rkv {

class StatusRecorder {
public:
    // Creates (or empties) the file at `path`: only a regular file, never
    // through a symbolic link (a FIFO or a device is refused with a message).
    bool open(const QString& path, QString& error);
    // Records into a file opened elsewhere; `shownName` names it in messages.
    bool openOn(platform::File file, const QString& shownName, QString& error);

    // Writes `bytes` (the header first, then one row a call) and puts them
    // on the disk; false, with the recording stopped and `error` set, when
    // either fails. A row is whole in the file or absent: a write that
    // stopped part way (a full disk) is cut back to where it began.
    bool write(const QByteArray& bytes, QString& error);
    void close();

    bool recording() const { return file_.isOpen(); }
    const QString& path() const { return path_; }
    int64_t bytesWritten() const { return bytes_; }

private:
    platform::File file_;
    QString path_;
    int64_t bytes_ = 0;
    int64_t writes_ = 0;
};

}  // namespace rkv
