// Sends this test process the operator's Ctrl-C, the way the platform
// delivers it: SIGINT on POSIX, a console control event on Windows (the
// handler then runs on a thread the system starts). Returns false where
// there is no console to carry the event.
#pragma once
#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace rkv::test {

inline bool InterruptSelf() {
#ifdef _WIN32
    return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
#else
    return ::kill(::getpid(), SIGINT) == 0;
#endif
}

}  // namespace rkv::test
