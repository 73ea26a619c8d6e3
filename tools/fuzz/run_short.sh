#!/usr/bin/env bash
# Builds the fuzz targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for a short bounded time.
#   tools/fuzz/run_short.sh [build dir]     (FUZZ_SECONDS=20 by default)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
build=${1:-$root/build/fuzz}
seconds=${FUZZ_SECONDS:-20}
targets=(fuzz_config_load fuzz_image_file)

generator=()
if command -v ninja >/dev/null; then generator=(-G Ninja); fi
CC=clang CXX=clang++ cmake -S "$root" -B "$build" "${generator[@]}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRKV210_FUZZ=ON -DRKV210_BUILD_UI=OFF \
  -DRKV210_BUILD_TESTS=OFF -DRKV210_SANITIZE=address,undefined >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tools/lsan.supp}

for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  case $target in
    fuzz_config_load)
      cp "$root/tests/files/data/pattern_8a01.cfg" "$corpus/seed.cfg" ;;
    fuzz_image_file)
      # Built shape with a sound header of each variant (see the target).
      printf '\x04\x14\x00\xa2\xcf\x44\x31\xb1\x68\xf3\x17\x01\x02\x00\x00\x08\x00\x00\x00\x00\x00\x5a' \
        >"$corpus/seed-stm32f407"
      printf '\x05\x14\x00\x34\xcf\x44\x31\xb1\x68\xf3\x17\x02\x05\x00\x00\x10\x00\x00\x00\x00\x00\xa5' \
        >"$corpus/seed-gd32f450" ;;
  esac
  echo "== $target: ${seconds} s"
  "$build/tools/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "$corpus"
done
