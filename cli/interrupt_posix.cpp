// Interrupts on POSIX systems: SIGINT and SIGTERM.
#ifndef _WIN32

#include <signal.h>
#include <unistd.h>

#include "cli/interrupt.h"

namespace rkv::cli {

namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "the handler may only touch a lock-free flag");

extern "C" void OnInterrupt(int) {
    // The second interrupt: the operator does not want to wait.
    if (InterruptFlag().exchange(true)) ::_exit(kExitInterrupted);
}

}  // namespace

void InstallInterruptHandlers() {
    // The flag is made before a handler can touch it.
    InterruptFlag().store(false);
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a wait ends at once
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace rkv::cli

#endif  // !_WIN32
