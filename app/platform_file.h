// The file-system calls the core makes beyond what Qt offers, behind one small
// interface with a POSIX implementation (platform_file_posix.cpp) and a Win32
// one (platform_file_win32.cpp). Paths are UTF-8 on Windows and the local
// 8-bit encoding elsewhere (see NativePath in platform_path.h). No Qt here,
// so the Win32 side builds with a bare cross compiler.
#pragma once

#include <cstddef>
#include <string>

namespace rkv::platform {

#ifdef _WIN32
using NativeHandle = void*;  // HANDLE
// A file opened without sharing can be neither read back nor renamed by
// anyone, the opener included, until it is closed.
inline constexpr bool kOpenFileCanBeMoved = false;
#else
using NativeHandle = int;    // file descriptor
inline constexpr bool kOpenFileCanBeMoved = true;
#endif

// An open file; closed when the object ends.
class File {
public:
    File() = default;
    explicit File(NativeHandle handle) : handle_(handle) {}
    ~File() { close(); }
    File(File&& other) noexcept : handle_(other.release()) {}
    File& operator=(File&& other) noexcept {
        if (this != &other) {
            close();
            handle_ = other.release();
        }
        return *this;
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool isOpen() const;
    NativeHandle handle() const { return handle_; }
    // Reads up to `size` bytes: the count, 0 at the end, -1 on failure.
    long long read(void* data, size_t size);
    // Writes every byte; false on failure (LastError() tells why).
    bool writeAll(const void* data, size_t size);
    // Puts what was written on the disk.
    bool flush();
    // Where the next write goes, -1 when it cannot be told (a device).
    long long position();
    // Cuts the file back to `position` (and writes on from there): a write
    // that stopped part way is taken back whole.
    bool cutBackTo(long long position);
    void close();

private:
    NativeHandle release() {
        const NativeHandle h = handle_;
        handle_ = Invalid();
        return h;
    }
    NativeHandle handle_ = Invalid();
    static NativeHandle Invalid();
};

// Opens a regular file for reading. Opening never waits (a FIFO without a
// writer, a device), and anything but a regular file is refused after it
// is open, so the path cannot change between the check and the read.
File OpenRegularForReading(const std::string& path);

// Whether others may read a file while it is open for exclusive writing.
// POSIX keeps only other writers out (a lock), so readers are let in there
// either way; Windows keeps readers out too unless they are allowed.
enum class OtherReaders { Refused, Allowed };

// Creates `path`, or reuses the file there, for exclusive writing: never
// through a symbolic link (a reparse point on Windows), only a regular file
// of this user with no other name (a hard link would let another file be
// overwritten), with no other writer (a lock, or no sharing on Windows) while
// it is open; emptied.
File CreateExclusive(const std::string& path, OtherReaders readers = OtherReaders::Refused);

// Whether the file can be opened for reading; `followLinks` false: not
// through a link at the path.
bool CanOpenForReading(const std::string& path, bool followLinks);
// Whether both paths name the same existing file.
bool SameFile(const std::string& a, const std::string& b);
// A regular file that may not be written (no write permission, or the
// read-only attribute).
bool IsReadOnlyFile(const std::string& path);
// Deletes the file.
bool RemoveFile(const std::string& path);

enum class MoveResult { Moved, CrossDevice, Failed };
// Renames `from` to `to`, replacing a file there in one step. CrossDevice
// when the two lie on different file systems (a rename cannot work).
MoveResult ReplaceByRename(const std::string& from, const std::string& to);

// What is at a path, symbolic links (reparse points) followed.
enum class PathKind { Missing, Regular, Directory, Fifo, Device, Socket, Other, Unknown };
PathKind KindOfPath(const std::string& path);

// The system errors the program tells apart; the rest are Other.
enum class ErrorKind {
    None,
    NotFound,
    AccessDenied,
    IsDirectory,
    NotDirectory,
    ReadOnlyFileSystem,
    DiskFull,
    Busy,
    Exists,
    NameTooLong,
    TooManyLinks,
    InputOutput,
    CrossDevice,
    Other,
};
ErrorKind ClassifyError(int error);

// The error of the last failed call on this thread (errno, GetLastError()).
int LastError();
// The error meaning "access denied".
int AccessDeniedError();
// The system's text for an error, in the local 8-bit encoding.
std::string ErrorText(int error);

}  // namespace rkv::platform
