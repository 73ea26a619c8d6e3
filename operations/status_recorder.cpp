/*
 * Records bytes to a file, the first write being a header. open refuses an existing path that is
 * not a regular file or link and creates the file with CreateExclusive, letting others read it.
 * openOn takes an already open file and resets the counts. write flushes after each call; on
 * failure it cuts the file back, reports and closes, so writing can only go on after a new open.
 */
#include "operations/status_recorder.h"

#include <QFileInfo>
#include <cerrno>

#include "app/file_errors.h"
#include "app/platform_path.h"

namespace rkv {

bool StatusRecorder::open(const QString& path, QString& error) {
    close();
    const QFileInfo info(path);
    // A link skips this test and is left to CreateExclusive.
    if (info.exists() && !info.isSymLink() && !info.isFile()) {
        error = QStringLiteral("Запись в файл невозможна: %1\nЭто не обычный файл (папка, канал или устройство).")
                    .arg(path);
        return false;
    }
    errno = 0;
    // The rows may be looked at while they are recorded (a viewer, a
    // spreadsheet); only another writer is kept out.
    platform::File file = platform::CreateExclusive(platform::NativePath(path), platform::OtherReaders::Allowed);
    if (!file.isOpen()) {
        // When the error is 0 or the path is a link, the message names the likely causes instead
        // of a system error text.
        const int cause = platform::LastError();
        error = QStringLiteral("Запись в файл невозможна: %1\n").arg(path) +
                (cause != 0 && !info.isSymLink()
                     ? SystemErrorText(cause)
                     : QStringLiteral("Файл является ссылкой, занят другой программой или принадлежит другому "
                                      "пользователю."));
        return false;
    }
    return openOn(std::move(file), path, error);
}

bool StatusRecorder::openOn(platform::File file, const QString& shownName, QString& error) {
    close();
    if (!file.isOpen()) {
        error = QStringLiteral("Запись в файл невозможна: %1").arg(shownName);
        return false;
    }
    file_ = std::move(file);
    path_ = shownName;
    bytes_ = 0;
    writes_ = 0;
    return true;
}

bool StatusRecorder::write(const QByteArray& bytes, QString& error) {
    if (!file_.isOpen()) {
        error = QStringLiteral("Запись в файл не идёт.");
        return false;
    }
    // A negative position means none is known, and nothing is cut back then.
    const long long start = file_.position();
    // writes_ counts completed writes; for example, if the header has been written (writes_ is 1)
    // and the next row fails, the text says no row was written.
    if (!file_.writeAll(bytes.constData(), static_cast<size_t>(bytes.size())) || !file_.flush()) {
        const int cause = platform::LastError();
        if (start >= 0) file_.cutBackTo(start);
        // The first write is the header: rows are kept only after it.
        error = QStringLiteral("Запись в файл остановлена: %1\n%2\n%3")
                    .arg(path_, SystemErrorText(cause),
                         writes_ > 1 ? QStringLiteral("Уже записанные строки сохранены.")
                                     : QStringLiteral("Ни одна строка не записана."));
        close();
        return false;
    }
    // Counted only after the write and its flush have both succeeded.
    bytes_ += bytes.size();
    ++writes_;
    return true;
}

void StatusRecorder::close() { file_.close(); }

}  // namespace rkv
