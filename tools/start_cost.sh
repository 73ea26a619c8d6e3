#!/bin/sh
# How long the configurator takes from its start to its first visible window,
# against a bare Qt Widgets window (tools/idle/timer_floor.cpp) started the
# same way on the same virtual display: the two are started alternately, RUNS
# times each, and the window is looked for every 5 ms (xdotool search, not
# --sync, which waits in half-second steps). Prints each time, the medians and
# their ratio (target: at most 1.5).
#
#   tools/start_cost.sh [BUILD_DIR] [RUNS]
#   defaults: build/release  8
#
# The configurator starts without a module, so its first window is its offer
# of simulation mode, shown once the USB layer has been tried; each run gets a
# scratch home folder of its own (no history, no settings). Builds both
# programs in BUILD_DIR first when they are not there. Needs Xvfb and xdotool.
set -eu
REPO=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${1:-$REPO/build/release}
RUNS=${2:-8}
. "$REPO/tools/xvfb-common.sh"
ensure_program_and_floor
pick_free_display
XVFB_PID=
RUN_PID=
SCRATCH=
cleanup() {
    [ -n "$RUN_PID" ] && kill "$RUN_PID" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    [ -n "$SCRATCH" ] && rm -rf "$SCRATCH"
    return 0
}
trap cleanup EXIT INT TERM
start_xvfb
SCRATCH=$(mktemp -d)

now_ms() { date +%s%3N; }

# Starts $1 and prints the milliseconds until a window of its process is
# visible (at most 20 s), then ends it.
time_to_window() {
    home=$(mktemp -d "$SCRATCH/home.XXXXXX")
    start=$(now_ms)
    (cd "$home" && HOME="$home" XDG_CONFIG_HOME="$home/.config" exec "$1") >/dev/null 2>&1 &
    RUN_PID=$!
    until xdotool search --onlyvisible --pid "$RUN_PID" >/dev/null 2>&1; do
        if [ $(( $(now_ms) - start )) -gt 20000 ] || ! kill -0 "$RUN_PID" 2>/dev/null; then
            echo "no window from $1 after $(( $(now_ms) - start )) ms" >&2
            exit 1
        fi
        sleep 0.005
    done
    echo $(( $(now_ms) - start ))
    kill "$RUN_PID" 2>/dev/null || true
    wait "$RUN_PID" 2>/dev/null || true
    RUN_PID=
    rm -rf "$home"
}

# One unmeasured start of each, so both find their libraries in the page cache.
time_to_window "$PROGRAM" >/dev/null
time_to_window "$FLOOR" >/dev/null
i=0
while [ $i -lt "$RUNS" ]; do
    time_to_window "$PROGRAM" >>"$SCRATCH/program"
    time_to_window "$FLOOR" >>"$SCRATCH/floor"
    i=$((i + 1))
done

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
program_median=$(median "$SCRATCH/program")
floor_median=$(median "$SCRATCH/floor")
echo "configurator:  $(tr '\n' ' ' <"$SCRATCH/program")ms (median $program_median ms)"
echo "bare window:   $(tr '\n' ' ' <"$SCRATCH/floor")ms (median $floor_median ms)"
awk -v p="$program_median" -v f="$floor_median" 'BEGIN {
    printf "ratio:         %.2f x the bare window   target: at most 1.5\n", p / f }'
