/*
 * Turns platform error codes and path kinds into short Russian causes for messages.
 * SystemErrorText classifies an error with platform::ClassifyError and takes its text from the
 * ErrorKindText table, adding the number only for errors outside that table. RefusedTargetReason
 * asks platform::KindOfPath what the native path names and returns PathKindText's cause, so an
 * empty result means a save may go ahead.
 */
#include "app/file_errors.h"

#include "app/platform_path.h"

namespace rkv {

QString ErrorKindText(platform::ErrorKind kind) {
    using K = platform::ErrorKind;
    switch (kind) {
    // None gives an empty cause, so FileErrorMessage then shows the headline alone.
    case K::None: return QString();
    case K::NotFound: return QStringLiteral("нет такого файла или папки");
    case K::AccessDenied: return QStringLiteral("нет доступа");
    case K::IsDirectory: return QStringLiteral("это папка");
    case K::NotDirectory: return QStringLiteral("часть пути не является папкой");
    case K::ReadOnlyFileSystem: return QStringLiteral("диск доступен только для чтения");
    case K::DiskFull: return QStringLiteral("нет места на диске");
    case K::Busy: return QStringLiteral("файл занят другой программой");
    case K::Exists: return QStringLiteral("файл уже существует");
    case K::NameTooLong: return QStringLiteral("слишком длинное имя");
    case K::TooManyLinks: return QStringLiteral("слишком много символических ссылок");
    case K::InputOutput: return QStringLiteral("ошибка ввода-вывода");
    case K::CrossDevice: return QStringLiteral("файл на другом диске");
    // Other, and any value outside the enum, falls through to the generic text below.
    case K::Other: break;
    }
    return QStringLiteral("системная ошибка");
}

QString SystemErrorText(int error) {
    const platform::ErrorKind kind = platform::ClassifyError(error);
    // The code is appended, so an unlisted error can still be told apart.
    if (kind == platform::ErrorKind::Other) return QStringLiteral("системная ошибка %1").arg(error);
    return ErrorKindText(kind);
}

QString PathKindText(platform::PathKind kind) {
    using K = platform::PathKind;
    switch (kind) {
    case K::Missing:
    // Missing and Regular both give an empty cause: a save may create or replace the file.
    case K::Regular: return QString();
    case K::Directory: return QStringLiteral("это папка");
    case K::Fifo: return QStringLiteral("это канал (FIFO), а не обычный файл");
    case K::Device: return QStringLiteral("это устройство, а не обычный файл");
    case K::Socket: return QStringLiteral("это сокет, а не обычный файл");
    case K::Other: return QStringLiteral("это не обычный файл");
    case K::Unknown: break;
    }
    return QStringLiteral("не удаётся проверить, что это обычный файл");
}

QString RefusedTargetReason(const QString& path) {
    const platform::PathKind kind = platform::KindOfPath(platform::NativePath(path));
    if (kind == platform::PathKind::Unknown) {
        // Nothing can be said of what is there (a folder on the way that may
        // not be read): the save itself will tell why it fails.
        return QString();
    }
    return PathKindText(kind);
}

}  // namespace rkv
