// Ctrl-C for a run of the tool: the first interrupt (SIGINT or SIGTERM; on
// Windows Ctrl-C, Ctrl-Break or the console closing) is only noted, so that
// the run can stop at a safe point and still report every module; a second
// one ends the process at once with status 130. One implementation per
// platform (interrupt_posix.cpp, interrupt_win32.cpp), each compiled to
// nothing on the other.
#pragma once

#include <atomic>

namespace rkv::cli {

// The exit status of a run ended by an interrupt (128 + SIGINT, as shells do).
inline constexpr int kExitInterrupted = 130;

// Forgets an earlier interrupt and installs the handlers.
void InstallInterruptHandlers();
// Whether an interrupt came since the handlers were installed.
bool InterruptRequested();
// The flag the handlers set (shared by both platforms' files).
std::atomic<bool>& InterruptFlag();

}  // namespace rkv::cli
