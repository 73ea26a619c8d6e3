// Interrupts on Windows: Ctrl-C, Ctrl-Break and the console window closing.
// The handler runs on a thread of its own that the system starts.
#ifdef _WIN32

#include <windows.h>

#include <cstdlib>

#include "cli/interrupt.h"

namespace rkv::cli {

namespace {

BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        // The second interrupt: the operator does not want to wait.
        if (InterruptFlag().exchange(true)) std::_Exit(kExitInterrupted);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

void InstallInterruptHandlers() {
    InterruptFlag().store(false);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace rkv::cli

#endif  // _WIN32
