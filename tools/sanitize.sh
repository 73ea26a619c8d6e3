#!/usr/bin/env bash
# The test suite built with AddressSanitizer and UndefinedBehaviorSanitizer,
# the core tests built with ThreadSanitizer (Qt is not built for it), and a
# short run of each fuzz target. Expects tools/install-deps.sh to have run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source "$root/tools/build-common.sh"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Qt's own libraries are not instrumented; what they keep until exit is not ours.
export LSAN_OPTIONS=suppressions="$root/tools/lsan.supp"
build_and_test "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DRKV210_SANITIZE=address,undefined

export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions="$root/tools/tsan.supp"
build_and_test "$root/build/tsan" -DCMAKE_BUILD_TYPE=Debug -DRKV210_SANITIZE=thread -DRKV210_BUILD_UI=OFF

if [ -x "$root/tools/fuzz/run_short.sh" ]; then
  "$root/tools/fuzz/run_short.sh" "$root/build/fuzz"
fi
