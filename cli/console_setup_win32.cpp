// The standard streams on Windows.
#ifdef _WIN32

#include "cli/console_setup.h"

#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace rkv::cli {

namespace {

constexpr int kStreams[] = {0, 1, 2};

}  // namespace

ConsoleSetup::ConsoleSetup() {
    // Zero when the process has no console (output to a pipe or a file).
    inputCodePage_ = GetConsoleCP();
    outputCodePage_ = GetConsoleOutputCP();
    if (outputCodePage_ != 0) SetConsoleOutputCP(CP_UTF8);
    if (inputCodePage_ != 0) SetConsoleCP(CP_UTF8);
    for (int stream : kStreams) _setmode(stream, _O_BINARY);
}

ConsoleSetup::~ConsoleSetup() {
    std::fflush(stdout);
    std::fflush(stderr);
    // The console belongs to the command prompt that started the program.
    if (outputCodePage_ != 0) SetConsoleOutputCP(outputCodePage_);
    if (inputCodePage_ != 0) SetConsoleCP(inputCodePage_);
}

bool ConsoleSetup::StreamsAreBinary() {
    for (int stream : kStreams) {
        // _setmode answers the mode the stream had.
        const int previous = _setmode(stream, _O_BINARY);
        if (previous == -1) continue;  // no such stream (a GUI parent)
        if (previous != _O_BINARY) {
            _setmode(stream, previous);
            return false;
        }
    }
    return true;
}

}  // namespace rkv::cli

#endif  // _WIN32
