// --timer-slack-ns=N for the benchmarks: sets the kernel's timer slack of
// every thread (it is inherited by the threads created later). The
// emulator's delayed answers are timed waits; with the default slack of
// 50 us each comes that much later than asked, which is the emulator's
// lateness, not the worker's.
#pragma once

#include <sys/prctl.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace rkv {

// Applies and removes the option; returns the other arguments.
inline std::vector<char*> TakeTimerSlackOption(int argc, char** argv) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        constexpr std::string_view kSlack = "--timer-slack-ns=";
        if (arg.substr(0, kSlack.size()) == kSlack) {
            const unsigned long ns = std::strtoul(argv[i] + kSlack.size(), nullptr, 10);
            if (prctl(PR_SET_TIMERSLACK, ns, 0, 0, 0) != 0) std::perror("prctl");
            continue;
        }
        args.push_back(argv[i]);
    }
    return args;
}

}  // namespace rkv
