#include "operations/status_recorder.h"

#include <QFileInfo>
#include <cerrno>

#include "app/platform_path.h"

namespace rkv {

QString WriteErrorText(int error) {
#ifdef _WIN32
    constexpr int kDiskFull = 112, kHandleDiskFull = 39, kNotReady = 21, kAccessDenied = 5;
    switch (error) {
    case kDiskFull:
    case kHandleDiskFull:
        return QStringLiteral("На диске нет свободного места.");
    case kNotReady:
        return QStringLiteral("Носитель недоступен (он извлечён?).");
    case kAccessDenied:
        return QStringLiteral("Нет прав на запись в этот файл.");
    default:
        break;
    }
#else
    switch (error) {
    case ENOSPC:
        return QStringLiteral("На диске нет свободного места.");
    case EDQUOT:
        return QStringLiteral("Превышена дисковая квота.");
    case EIO:
        return QStringLiteral("Ошибка ввода-вывода: носитель извлечён или неисправен.");
    case ENODEV:
    case ENXIO:
        return QStringLiteral("Носитель недоступен (он извлечён?).");
    case EROFS:
        return QStringLiteral("Носитель защищён от записи.");
    case EACCES:
    case EPERM:
        return QStringLiteral("Нет прав на запись в этот файл.");
    case EFBIG:
        return QStringLiteral("Файл достиг наибольшего допустимого размера.");
    case ENOENT:
        return QStringLiteral("Папка не найдена.");
    default:
        break;
    }
#endif
    return QStringLiteral("Системная ошибка %1.").arg(error);
}

bool StatusRecorder::open(const QString& path, QString& error) {
    close();
    const QFileInfo info(path);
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
        const int cause = platform::LastError();
        error = QStringLiteral("Запись в файл невозможна: %1\n").arg(path) +
                (cause != 0 && !info.isSymLink()
                     ? WriteErrorText(cause)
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
    const long long start = file_.position();
    if (!file_.writeAll(bytes.constData(), static_cast<size_t>(bytes.size())) || !file_.flush()) {
        const int cause = platform::LastError();
        if (start >= 0) file_.cutBackTo(start);
        // The first write is the header: rows are kept only after it.
        error = QStringLiteral("Запись в файл остановлена: %1\n%2\n%3")
                    .arg(path_, WriteErrorText(cause),
                         writes_ > 1 ? QStringLiteral("Уже записанные строки сохранены.")
                                     : QStringLiteral("Ни одна строка не записана."));
        close();
        return false;
    }
    bytes_ += bytes.size();
    ++writes_;
    return true;
}

void StatusRecorder::close() { file_.close(); }

}  // namespace rkv
