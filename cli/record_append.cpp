/*
 * Writes one record so that a reader of lines sees it whole or not at all. The native helpers hide
 * the Windows and POSIX calls. AppendRecordTo measures the file, puts a line end first when the
 * last byte is not one, writes once, and on a short write truncates back to the measured size.
 * AppendRecord and CreateWithRecord open the descriptor, call it and close it; CreateWithRecord
 * also removes its new file when the record failed.
 */
#include "cli/record_append.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <share.h>
#else
#include <unistd.h>
#endif

#include "app/platform_path.h"

namespace rkv::cli {

namespace {

#ifdef _WIN32
int OpenNative(const QString& path, int flags) {
    int fd = -1;
    _wsopen_s(&fd, reinterpret_cast<const wchar_t*>(path.utf16()), flags | _O_BINARY, _SH_DENYNO,
              _S_IREAD | _S_IWRITE);
    return fd;
}
long long WriteNative(int fd, const char* data, size_t size) {
    return _write(fd, data, static_cast<unsigned>(size));
}
long long SizeOf(int fd) { return _filelengthi64(fd); }
bool CutTo(int fd, long long size) { return _chsize_s(fd, size) == 0; }
void CloseNative(int fd) { _close(fd); }
#else
int OpenNative(const QString& path, int flags) {
    // O_NOFOLLOW refuses a symbolic link at the path, and O_CLOEXEC keeps the descriptor out of
    // child processes.
    return ::open(platform::NativePath(path).c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0644);
}
long long WriteNative(int fd, const char* data, size_t size) {
    ssize_t n;
    // A write interrupted by a signal before any byte went out is retried.
    do {
        n = ::write(fd, data, size);
    } while (n < 0 && errno == EINTR);
    return n;
}
long long SizeOf(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}
bool CutTo(int fd, long long size) { return ::ftruncate(fd, static_cast<off_t>(size)) == 0; }
void CloseNative(int fd) { ::close(fd); }
#endif

// Whether the file's last byte is a line end (or the file is empty).
bool EndsWithLine(int fd, long long size) {
    if (size <= 0) return true;
#ifdef _WIN32
    (void)fd;
    // On Windows the last byte is not read, and the file counts as ending with a line.
    return true;
#else
    char last = '\n';
    // A failed read also counts as a line end.
    return ::pread(fd, &last, 1, static_cast<off_t>(size - 1)) != 1 || last == '\n';
#endif
}

}  // namespace

int AppendRecordTo(int fd, const QByteArray& record) {
    const long long start = SizeOf(fd);
    // A record cut earlier and never taken back: this one starts on a line
    // of its own.
    QByteArray bytes = EndsWithLine(fd, start) ? record : QByteArray("\n") + record;
    errno = 0;
    const long long n = WriteNative(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
    if (n == bytes.size()) return 0;
    // A short write reports no error itself: the next one would tell it.
    int error = errno != 0 ? errno : ENOSPC;
    if (n < 0) return error;
    // With an unknown start size (-1) the partial bytes stay; the next record then sees no line
    // end and starts on a new line.
    if (start >= 0) CutTo(fd, start);
    return error;
}

int AppendRecord(const QString& path, const QByteArray& record, bool create) {
    errno = 0;
#ifdef _WIN32
    const int fd = OpenNative(path, _O_RDWR | _O_APPEND | (create ? _O_CREAT : 0));
#else
    const int fd = OpenNative(path, O_RDWR | O_APPEND | (create ? O_CREAT : 0));
#endif
    // EIO covers an open that failed without setting errno.
    if (fd < 0) return errno != 0 ? errno : EIO;
    const int error = AppendRecordTo(fd, record);
    CloseNative(fd);
    return error;
}

int CreateWithRecord(const QString& path, const QByteArray& record) {
    errno = 0;
#ifdef _WIN32
    const int fd = OpenNative(path, _O_RDWR | _O_APPEND | _O_CREAT | _O_EXCL);
#else
    const int fd = OpenNative(path, O_RDWR | O_APPEND | O_CREAT | O_EXCL);
#endif
    if (fd < 0) return errno != 0 ? errno : EIO;
    const int error = AppendRecordTo(fd, record);
    CloseNative(fd);
    if (error != 0) {
        // Nothing reserved: no empty file is left to block the number.
#ifdef _WIN32
        _wunlink(reinterpret_cast<const wchar_t*>(path.utf16()));
#else
        ::unlink(platform::NativePath(path).c_str());
#endif
    }
    return error;
}

}  // namespace rkv::cli
