#!/usr/bin/env bash
# Installs the build dependencies, builds the configurator and starts it.
# Arguments are passed on (/C starts it in service mode).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
"$root/tools/install-deps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja >/dev/null
cmake --build "$root/build/release" -j "$(nproc)" --target rkv210
exec "$root/build/release/rkv210" "$@"
