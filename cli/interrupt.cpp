/*
 * Holds the one interrupt flag that both platforms' handlers set.
 */
#include "cli/interrupt.h"

namespace rkv::cli {

std::atomic<bool>& InterruptFlag() {
    static std::atomic<bool> flag{false};
    return flag;
}

bool InterruptRequested() { return InterruptFlag().load(); }

}  // namespace rkv::cli
