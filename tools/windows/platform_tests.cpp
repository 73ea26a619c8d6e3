// The Win32 side of the platform file, tested where it runs: built by
// tools/windows/cross-check.sh with the MinGW-w64 cross compiler and run
// under Wine (or on Windows) in a scratch folder given as the argument. Each
// check prints "ok" or "FAIL"; the exit status is the number of failures.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/platform_file.h"

using namespace rkv::platform;

namespace {

int failures = 0;

void Check(bool ok, const char* what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    failures += ok ? 0 : 1;
}

std::wstring Wide(const std::string& utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring w(static_cast<size_t>(n > 0 ? n - 1 : 0), L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, w.data(), n);
    return w;
}

bool WriteText(const std::string& path, const char* text) {
    File file = CreateExclusive(path);
    return file.isOpen() && file.writeAll(text, std::strlen(text)) && file.flush();
}

std::string ReadText(const std::string& path) {
    File file = OpenRegularForReading(path);
    if (!file.isOpen()) return "<not opened>";
    char buffer[64] = {};
    const long long n = file.read(buffer, sizeof buffer - 1);
    return n < 0 ? "<read failed>" : std::string(buffer, static_cast<size_t>(n));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: platform_tests.exe SCRATCH_FOLDER\n");
        return 100;
    }
    // The folder comes in the ANSI code page; it is plain ASCII (the build
    // folder), so it is UTF-8 too.
    const std::string dir = std::string(argv[1]) + "\\";
    const std::string temp = dir + "tmp.txt", target = dir + "target.txt";

    // Exclusive create: one writer at a time, the text replaces the old one.
    {
        File first = CreateExclusive(temp);
        Check(first.isOpen(), "exclusive create");
        Check(!CreateExclusive(temp).isOpen(), "a second writer of the same file is refused");
        Check(first.writeAll("new", 3) && first.flush(), "write and flush");
    }
    // Readers are kept out unless they are allowed (a recording looked at
    // while it runs); a second writer never gets in.
    {
        const auto opensForReading = [&] {
            const HANDLE h = CreateFileW(Wide(temp).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h == INVALID_HANDLE_VALUE) return std::string("<not opened>");
            char buffer[16] = {};
            DWORD n = 0;
            const BOOL read = ReadFile(h, buffer, sizeof buffer - 1, &n, nullptr);
            CloseHandle(h);
            return read ? std::string(buffer, n) : std::string("<read failed>");
        };
        {
            File closed = CreateExclusive(temp);
            Check(closed.writeAll("row", 3) && closed.flush(), "write without readers");
            Check(opensForReading() == "<not opened>", "readers kept out by default");
        }
        File shared = CreateExclusive(temp, OtherReaders::Allowed);
        Check(shared.isOpen(), "exclusive create with readers allowed");
        Check(shared.writeAll("row1\r\n", 6) && shared.flush(), "a row written and flushed");
        Check(opensForReading() == "row1\r\n", "a reader sees the row while the file is open");
        Check(!CreateExclusive(temp).isOpen() && !CreateExclusive(temp, OtherReaders::Allowed).isOpen(),
              "a second writer is refused while readers are allowed");
    }
    Check(WriteText(temp, "text"), "an existing file is reused and emptied");
    Check(ReadText(temp) == "text", "the reused file holds only the new text");
    Check(CanOpenForReading(temp, false), "read back");

    // A file with a second name (a hard link) is never written through.
    const std::string linked = dir + "linked.txt", other = dir + "other-name.txt";
    Check(WriteText(linked, "keep"), "file for the hard link");
    Check(CreateHardLinkW(Wide(other).c_str(), Wide(linked).c_str(), nullptr) != 0, "hard link made");
    Check(!CreateExclusive(linked).isOpen(), "exclusive create refuses a file with a second name");
    Check(ReadText(linked) == "keep", "the hard-linked file is untouched");

    // Replace by rename, and a read-only target.
    Check(ReplaceByRename(temp, target) == MoveResult::Moved, "replace by rename");
    Check(ReadText(target) == "text", "the target holds the moved text");
    Check(WriteText(temp, "second"), "second temporary file");
    Check(SetFileAttributesW(Wide(target).c_str(), FILE_ATTRIBUTE_READONLY) != 0, "target made read-only");
    Check(IsReadOnlyFile(target), "read-only target seen");
    const bool refused = ReplaceByRename(temp, target) == MoveResult::Failed;
    const int refusal = LastError();
    Check(refused, "rename over a read-only target refused");
    Check(ClassifyError(refusal) == ErrorKind::AccessDenied, "the refusal is access denied");
    Check(ReadText(target) == "text", "the read-only target is untouched");
    SetFileAttributesW(Wide(target).c_str(), FILE_ATTRIBUTE_NORMAL);
    Check(SameFile(target, target) && !SameFile(target, temp), "same file");
    Check(RemoveFile(target) && RemoveFile(temp), "remove");

    // A folder and a device are refused, and told apart from a file.
    const std::string folder = dir + "folder";
    Check(CreateDirectoryW(Wide(folder).c_str(), nullptr) != 0, "folder made");
    Check(!OpenRegularForReading(folder).isOpen(), "a folder is not opened for reading");
    Check(!CreateExclusive(folder).isOpen(), "a folder is not created over");
    Check(KindOfPath(folder) == PathKind::Directory, "a folder is a folder");
    Check(!OpenRegularForReading("NUL").isOpen(), "the NUL device is not opened for reading");
    Check(!CreateExclusive("NUL").isOpen(), "the NUL device is not written as a file");
    Check(KindOfPath("NUL") == PathKind::Device, "NUL is a device");
    Check(KindOfPath(dir + "missing.txt") == PathKind::Missing, "nothing is missing");
    Check(!OpenRegularForReading(dir + "missing.txt").isOpen() &&
              ClassifyError(LastError()) == ErrorKind::NotFound,
          "a missing file is not found");

    // A reparse point (symbolic link) is never followed by the exclusive create.
    const std::string real = dir + "real.txt", link = dir + "link.txt";
    Check(WriteText(real, "real"), "file for the link");
    const bool made = CreateSymbolicLinkW(Wide(link).c_str(), Wide(real).c_str(), 0) != 0;
    const DWORD linkAttributes = GetFileAttributesW(Wide(link).c_str());
    if (made && linkAttributes != INVALID_FILE_ATTRIBUTES && (linkAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        Check(!CreateExclusive(link).isOpen(), "exclusive create refuses a reparse point");
        Check(ReadText(real) == "real", "the file behind the link is untouched");
        Check(KindOfPath(link) == PathKind::Regular, "a link to a file counts as the file");
    } else {
        // Wine's CreateSymbolicLinkW reports success and makes nothing.
        std::printf("skip reparse point: this system makes no symbolic link (made %d, attributes 0x%lx)\n",
                    made ? 1 : 0, linkAttributes);
    }

    // Russian file names: UTF-8 in, UTF-16 on the disk, and back.
    const std::string russian = dir + "карта параметров.txt", renamed = dir + "карта (копия).txt";
    Check(WriteText(russian, "ru"), "Russian name created");
    WIN32_FIND_DATAW found{};
    const HANDLE find = FindFirstFileW(Wide(dir + "карта п*").c_str(), &found);
    Check(find != INVALID_HANDLE_VALUE && std::wstring(found.cFileName) == L"карта параметров.txt",
          "the name is stored in UTF-16");
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
    Check(ReplaceByRename(russian, renamed) == MoveResult::Moved && ReadText(renamed) == "ru",
          "a Russian name renamed to another");
    Check(KindOfPath(renamed) == PathKind::Regular && KindOfPath(russian) == PathKind::Missing,
          "Russian names are told apart");

    Check(!ErrorText(AccessDeniedError()).empty(), "error text");
    Check(ClassifyError(ERROR_SHARING_VIOLATION) == ErrorKind::Busy &&
              ClassifyError(ERROR_PATH_NOT_FOUND) == ErrorKind::NotFound &&
              ClassifyError(ERROR_DISK_FULL) == ErrorKind::DiskFull,
          "system errors classified");
    std::printf("%d failure(s)\n", failures);
    return failures;
}
