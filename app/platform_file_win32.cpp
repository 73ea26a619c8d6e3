// The platform file calls on Windows (Win32). Paths are UTF-8.
#ifdef _WIN32

#include "app/platform_file.h"

#include <windows.h>

#include <system_error>
#include <vector>

namespace rkv::platform {

namespace {

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

bool Describe(HANDLE h, BY_HANDLE_FILE_INFORMATION& info) { return GetFileInformationByHandle(h, &info) != 0; }

// An open disk file that is no directory and no reparse point.
bool IsPlainDiskFile(HANDLE h, BY_HANDLE_FILE_INFORMATION& info) {
    return GetFileType(h) == FILE_TYPE_DISK && Describe(h, info) &&
           (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

}  // namespace

NativeHandle File::Invalid() { return INVALID_HANDLE_VALUE; }

bool File::isOpen() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

void File::close() {
    if (isOpen()) {
        // The caller may still ask for the error of an earlier failure.
        const DWORD saved = GetLastError();
        CloseHandle(handle_);
        SetLastError(saved);
    }
    handle_ = Invalid();
}

long long File::read(void* data, size_t size) {
    DWORD got = 0;
    const DWORD want = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    if (!ReadFile(handle_, data, want, &got, nullptr)) return -1;
    return static_cast<long long>(got);
}

bool File::writeAll(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(handle_, p, chunk, &written, nullptr)) return false;
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        p += written;
        size -= written;
    }
    return true;
}

bool File::flush() { return FlushFileBuffers(handle_) != 0; }

long long File::position() {
    LARGE_INTEGER zero{}, at{};
    return SetFilePointerEx(handle_, zero, &at, FILE_CURRENT) ? static_cast<long long>(at.QuadPart) : -1;
}

bool File::cutBackTo(long long position) {
    LARGE_INTEGER to{};
    to.QuadPart = position;
    return SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN) && SetEndOfFile(handle_);
}

File OpenRegularForReading(const std::string& path) {
    // A pipe, a console or a serial port is refused once open (by its type),
    // a directory cannot be opened this way at all.
    File file(CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.isOpen()) return file;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file.handle()) != FILE_TYPE_DISK || !Describe(file.handle(), info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        file.close();
        SetLastError(ERROR_ACCESS_DENIED);
    }
    return file;
}

File CreateExclusive(const std::string& path, OtherReaders readers) {
    // A reparse point at the path is refused before it is opened: not every
    // system (Wine) reports the attribute on the opened handle.
    const std::wstring wide = Wide(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return File();
    }
    // Nobody else may write it while it is open, nor read it unless readers
    // are allowed. The reparse point itself is opened (never followed) and
    // then refused.
    const DWORD sharing = readers == OtherReaders::Allowed ? FILE_SHARE_READ : 0;
    File file(CreateFileW(wide.c_str(), GENERIC_WRITE, sharing, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.isOpen()) return file;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!IsPlainDiskFile(file.handle(), info) || info.nNumberOfLinks != 1 ||
        SetFilePointer(file.handle(), 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !SetEndOfFile(file.handle())) {
        file.close();
        SetLastError(ERROR_ACCESS_DENIED);
    }
    return file;
}

bool CanOpenForReading(const std::string& path, bool followLinks) {
    const File file(CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr));
    return file.isOpen();
}

bool SameFile(const std::string& a, const std::string& b) {
    auto identify = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
        const File file(CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        return file.isOpen() && Describe(file.handle(), info);
    };
    BY_HANDLE_FILE_INFORMATION ia{}, ib{};
    return identify(a, ia) && identify(b, ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

bool IsReadOnlyFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool RemoveFile(const std::string& path) { return DeleteFileW(Wide(path).c_str()) != 0; }

MoveResult ReplaceByRename(const std::string& from, const std::string& to) {
    // Windows refuses to replace a read-only file; said here as well, so the
    // refusal does not hang on the file system (Wine replaces it).
    if (IsReadOnlyFile(to)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return MoveResult::Failed;
    }
    if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return MoveResult::Moved;
    return GetLastError() == ERROR_NOT_SAME_DEVICE ? MoveResult::CrossDevice : MoveResult::Failed;
}

PathKind KindOfPath(const std::string& path) {
    const std::wstring wide = Wide(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return PathKind::Missing;
        // Device names (NUL, COM1, CON) have no attributes on some systems.
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return PathKind::Directory;
    }
    // The type of what the path opens, the reparse point followed: a device
    // name opens a character device, a pipe name a pipe.
    const File file(CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.isOpen()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return PathKind::Missing;
        return attributes == INVALID_FILE_ATTRIBUTES ? PathKind::Unknown : PathKind::Regular;
    }
    switch (GetFileType(file.handle())) {
    case FILE_TYPE_DISK: {
        BY_HANDLE_FILE_INFORMATION info{};
        if (Describe(file.handle(), info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return PathKind::Directory;
        return PathKind::Regular;
    }
    case FILE_TYPE_CHAR: return PathKind::Device;
    case FILE_TYPE_PIPE: return PathKind::Fifo;
    default: return PathKind::Other;
    }
}

ErrorKind ClassifyError(int error) {
    switch (static_cast<DWORD>(error)) {
    case ERROR_SUCCESS: return ErrorKind::None;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH: return ErrorKind::NotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD: return ErrorKind::AccessDenied;
    case ERROR_DIRECTORY: return ErrorKind::NotDirectory;
    case ERROR_WRITE_PROTECT: return ErrorKind::ReadOnlyFileSystem;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ErrorKind::DiskFull;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY: return ErrorKind::Busy;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_DIR_NOT_EMPTY: return ErrorKind::Exists;
    case ERROR_FILENAME_EXCED_RANGE: return ErrorKind::NameTooLong;
    case ERROR_CANT_RESOLVE_FILENAME: return ErrorKind::TooManyLinks;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE: return ErrorKind::InputOutput;
    case ERROR_NOT_SAME_DEVICE: return ErrorKind::CrossDevice;
    default: return ErrorKind::Other;
    }
}

int LastError() { return static_cast<int>(GetLastError()); }
int AccessDeniedError() { return ERROR_ACCESS_DENIED; }
std::string ErrorText(int error) { return std::system_category().message(error); }

}  // namespace rkv::platform

#endif  // _WIN32
