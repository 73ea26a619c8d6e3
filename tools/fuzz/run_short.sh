#!/usr/bin/env bash
# Builds the fuzz targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for a short bounded time.
#   tools/fuzz/run_short.sh [build dir]     (FUZZ_SECONDS=20 by default)
# FUZZ_TARGETS="fuzz_read_answer ..." runs only those; FUZZ_JOBS=n runs n
# fuzzing processes per target (for long runs, see the README).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
build=${1:-$root/build/fuzz}
seconds=${FUZZ_SECONDS:-20}
jobs=${FUZZ_JOBS:-1}
read -r -a targets <<<"${FUZZ_TARGETS:-fuzz_config_load fuzz_image_file fuzz_read_answer fuzz_worker_answers fuzz_parameter_map fuzz_modbus_answer fuzz_bacnet_datagram}"

generator=()
if command -v ninja >/dev/null; then generator=(-G Ninja); fi
CC=clang CXX=clang++ cmake -S "$root" -B "$build" "${generator[@]}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRKV210_FUZZ=ON -DRKV210_BUILD_UI=OFF \
  -DRKV210_BUILD_TESTS=OFF -DRKV210_SANITIZE=address,undefined >/dev/null
cmake --build "$build" -j "${BUILD_JOBS:-$(nproc)}" --target "${targets[@]}"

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
    fuzz_read_answer)
      # The SNTP record (30 bytes) in one report of 64 bytes.
      { printf '\x04\x40\x01\x0d\x1e\x00\x1e'; head -c 59 /dev/zero; } >"$corpus/seed-sntp" ;;
    fuzz_worker_answers)
      # A status read requested at turn 3; the identity answer of an STM32F407
      # module, then a status answer in three chunks (144, 85, 26).
      { printf '\x01\x03\x0a\x01\x0f\x01\x81\x01\x02\x00\x00\x00\x00'
        printf '\x40\x01\x01\x90\x00\x3b'; head -c 59 /dev/zero
        printf '\x40\x01\x01\x55\x00\x3b'; head -c 59 /dev/zero
        printf '\x40\x01\x01\x1a\x00\x1a'; head -c 59 /dev/zero; } >"$corpus/seed-status" ;;
    fuzz_parameter_map)
      cp "$root/tests/files/data/pattern_8a01.cfg" "$corpus/seed-records" ;;
    fuzz_modbus_answer)
      # Identification asked for (first byte even): its answer with three
      # objects; then one register asked for (03): an exception to 2B
      # would have come first, here the register answer itself.
      printf '\x02\x00\x01\x00\x00\x00\x19\xff\x2b\x0e\x01\x01\x00\x00\x03\x00\x04ACME\x01\x04P-01\x02\x03\x31\x2e\x30' \
        >"$corpus/seed-identification"
      printf '\x03\x00\x02\x00\x00\x00\x05\xff\x03\x02\x12\x34' >"$corpus/seed-register"
      printf '\x02\x00\x01\x00\x00\x00\x03\xff\xab\x01' >"$corpus/seed-exception" ;;
    fuzz_bacnet_datagram)
      # An I-Am (device 208001, APDU 480, no segmentation, vendor 65535), a
      # forwarded one, and a Who-Is.
      printf '\x81\x0a\x00\x15\x01\x00\x10\x00\xc4\x02\x03\x2c\x81\x22\x01\xe0\x91\x03\x22\xff\xff' \
        >"$corpus/seed-iam"
      printf '\x81\x04\x00\x1b\x7f\x00\x00\x02\xba\xc0\x01\x00\x10\x00\xc4\x02\x00\x00\x01\x22\x05\xc4\x91\x03\x22\x01\x04' \
        >"$corpus/seed-forwarded"
      printf '\x81\x0a\x00\x08\x01\x00\x10\x08' >"$corpus/seed-whois" ;;
  esac
  echo "== $target: ${seconds} s"
  parallel=()
  if [ "$jobs" -gt 1 ]; then parallel=(-jobs="$jobs" -workers="$jobs"); fi
  "$build/tools/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "${parallel[@]}" "$corpus"
done
