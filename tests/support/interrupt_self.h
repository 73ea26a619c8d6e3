// Sends this test process the operator's Ctrl-C, the way the platform
// delivers it: SIGINT on POSIX, a console control event on Windows (the
// handler then runs on a thread the system starts). Returns false where the
// event cannot be sent.
#pragma once
#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace rkv::test {

#ifdef _WIN32
// A console of this process's own, when its output goes to a pipe or a file
// (a test runner): the event then reaches this process alone, not every
// program sharing the runner's console, and under Wine it can be sent at all
// (Wine's console for a program without a terminal carries no control
// events). The standard handles stay the pipes. Output to a console (a run
// by hand) keeps that console.
inline void UseOwnConsoleUnlessShown() {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE && GetFileType(out) == FILE_TYPE_CHAR) return;
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    FreeConsole();
    if (AllocConsole()) {
        SetStdHandle(STD_INPUT_HANDLE, in);
        SetStdHandle(STD_OUTPUT_HANDLE, out);
        SetStdHandle(STD_ERROR_HANDLE, err);
    }
}
#endif

inline bool InterruptSelf() {
#ifdef _WIN32
    static const bool own = (UseOwnConsoleUnlessShown(), true);
    (void)own;
    return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
#else
    return ::kill(::getpid(), SIGINT) == 0;
#endif
}

}  // namespace rkv::test
