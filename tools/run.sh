#!/usr/bin/env bash
# Installs the build dependencies, builds the configurator and starts it in
# the caller's working directory: its file dialogs open there, and the
# parameter map writes its temporary "tmp.txt" there. Arguments are passed on
# (/C starts it in service mode).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja >/dev/null
cmake --build "$root/build/release" -j "$(nproc)" --target rkv210
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "The configurator is a desktop program and needs a desktop session (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "On a machine without one, give it a virtual display: xvfb-run -a $0 $*" >&2
  exit 1
fi
exec "$root/build/release/rkv210" "$@"
