// The platform file calls on POSIX systems.
#ifndef _WIN32

#include "app/platform_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace rkv::platform {

// -1 is what open returns on failure, so a File built straight from a failed open counts as not
// open.
NativeHandle File::Invalid() { return -1; }

// Any non-negative descriptor is open, including 0.
bool File::isOpen() const { return handle_ >= 0; }

void File::close() {
    if (handle_ >= 0) {
        // The caller may still read errno of an earlier failure.
        const int saved = errno;
        ::close(handle_);
        errno = saved;
        // Marking the handle invalid makes a second close do nothing. The result of ::close is not
        // reported.
        handle_ = Invalid();
    }
}

// Repeats only when a signal interrupts the call. Otherwise it returns read's own result: the byte
// count, 0 at the end, or -1 with errno set.
long long File::read(void* data, size_t size) {
    for (;;) {
        const ssize_t n = ::read(handle_, data, size);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

bool File::writeAll(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    // Partial writes are continued from where they stopped. For example, if 10 bytes are asked and
    // write takes 4, the next call writes the remaining 6 from p+4. On failure errno is left as
    // write set it.
    while (size > 0) {
        const ssize_t n = ::write(handle_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// fsync pushes the data to the storage device, not only out of a user-space buffer.
bool File::flush() { return ::fsync(handle_) == 0; }

// A zero offset from SEEK_CUR reports the current offset without moving it; -1 on failure.
long long File::position() { return static_cast<long long>(::lseek(handle_, 0, SEEK_CUR)); }

// Truncates and then moves the offset to the new end, so the next write continues there. For
// example, a 100-byte file cut back to 60 is 60 bytes long and is written at 60. Both steps must
// succeed.
bool File::cutBackTo(long long position) {
    return ::ftruncate(handle_, static_cast<off_t>(position)) == 0 &&
           ::lseek(handle_, static_cast<off_t>(position), SEEK_SET) == static_cast<off_t>(position);
}

File OpenRegularForReading(const std::string& path) {
    // Non-blocking, so that opening a FIFO does not wait for a writer; the
    // type is checked on the opened file.
    File file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file.isOpen()) return file;
    struct stat info {};
    // The type is checked on the opened descriptor, not on the path, so the object checked is the
    // one that is read.
    if (::fstat(file.handle(), &info) != 0 || !S_ISREG(info.st_mode)) file.close();
    return file;
}

File CreateExclusive(const std::string& path, OtherReaders /*readers: never kept out here*/) {
    // O_CREAT without O_EXCL also opens an existing file. O_NOFOLLOW refuses a symbolic link as
    // the last component. The 0644 mode is reduced by the umask.
    File file(::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
    if (!file.isOpen()) return file;
    struct stat info {};
    const int fd = file.handle();
    // The file must be regular, have a single name, belong to the effective user and take an
    // exclusive lock without waiting. Only then is it emptied, so a file another process has
    // locked keeps its contents.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1 || info.st_uid != ::geteuid() ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd, 0) != 0)
        file.close();
    return file;
}

bool CanOpenForReading(const std::string& path, bool followLinks) {
    // The descriptor is closed as soon as file goes out of scope. O_NONBLOCK keeps a FIFO from
    // waiting for a writer.
    const File file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW)));
    return file.isOpen();
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat ia {};
    struct stat ib {};
    // stat follows links, so two names reach the same file when device and inode agree. False if
    // either path cannot be stat'ed.
    return ::stat(a.c_str(), &ia) == 0 && ::stat(b.c_str(), &ib) == 0 && ia.st_dev == ib.st_dev &&
           ia.st_ino == ib.st_ino;
}

bool IsReadOnlyFile(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    // No write bit at all, such as 0444, settles it without access(). Otherwise access() checks
    // whether this process may write the file.
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

MoveResult ReplaceByRename(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) == 0) return MoveResult::Moved;
    // EXDEV means the paths are on different file systems. It is reported apart from other
    // failures so the caller can choose another way.
    return errno == EXDEV ? MoveResult::CrossDevice : MoveResult::Failed;
}

PathKind KindOfPath(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so the kind is that of the target.
    if (::stat(path.c_str(), &info) != 0) {
        // A dangling symbolic link is replaced like a missing file.
        return errno == ENOENT ? PathKind::Missing : PathKind::Unknown;
    }
    if (S_ISREG(info.st_mode)) return PathKind::Regular;
    if (S_ISDIR(info.st_mode)) return PathKind::Directory;
    if (S_ISFIFO(info.st_mode)) return PathKind::Fifo;
    // Character and block devices are both reported as Device.
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return PathKind::Device;
    if (S_ISSOCK(info.st_mode)) return PathKind::Socket;
    return PathKind::Other;
}

ErrorKind ClassifyError(int error) {
    switch (error) {
    case 0: return ErrorKind::None;
    case ENOENT: return ErrorKind::NotFound;
    case EACCES:
    case EPERM: return ErrorKind::AccessDenied;
    case EISDIR: return ErrorKind::IsDirectory;
    case ENOTDIR: return ErrorKind::NotDirectory;
    case EROFS: return ErrorKind::ReadOnlyFileSystem;
    // Quota exhaustion and an over-large file both count as a full disk.
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ErrorKind::DiskFull;
    case EBUSY:
    case ETXTBSY:
    case EAGAIN: return ErrorKind::Busy;
    case EEXIST:
    case ENOTEMPTY: return ErrorKind::Exists;
    case ENAMETOOLONG: return ErrorKind::NameTooLong;
    // Too many symbolic links in a path and too many hard links share one kind.
    case ELOOP:
    case EMLINK: return ErrorKind::TooManyLinks;
    case EIO: return ErrorKind::InputOutput;
    case EXDEV: return ErrorKind::CrossDevice;
    default: return ErrorKind::Other;
    }
}

// Returns errno as it stands, so it must be read before another call changes it.
int LastError() { return errno; }
int AccessDeniedError() { return EACCES; }
// generic_category interprets the number as an errno value.
std::string ErrorText(int error) { return std::generic_category().message(error); }

}  // namespace rkv::platform

#endif  // !_WIN32
