// Links the Win32 side of the platform file into a small Windows program
// that calls each operation once in the current folder: built by
// tools/windows/cross-check.sh with the MinGW-w64 cross compiler, and run
// where a Windows (or Wine) is at hand.
#include <cstdio>
#include <string>

#include "app/platform_file.h"

using namespace rkv::platform;

int main() {
    int failures = 0;
    auto check = [&](bool ok, const char* what) {
        std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
        failures += ok ? 0 : 1;
    };
    const std::string temp = "tmp.txt", target = "platform-smoke.txt";
    {
        File file = CreateExclusive(temp);
        check(file.isOpen(), "exclusive create");
        check(!CreateExclusive(temp).isOpen(), "second writer refused");
        check(file.writeAll("text", 4) && file.flush(), "write and flush");
    }
    check(CanOpenForReading(temp, false), "read back");
    check(ReplaceByRename(temp, target) == MoveResult::Moved, "replace by rename");
    File read = OpenRegularForReading(target);
    char buf[8] = {};
    check(read.isOpen() && read.read(buf, sizeof buf) == 4, "read regular file");
    read.close();
    check(SameFile(target, target) && !SameFile(target, temp), "same file");
    check(!IsReadOnlyFile(target), "not read-only");
    check(RemoveFile(target), "remove");
    check(!ErrorText(AccessDeniedError()).empty(), "error text");
    return failures == 0 ? 0 : 1;
}
