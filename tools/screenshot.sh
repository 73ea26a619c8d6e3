#!/bin/sh
# Starts the configurator on a virtual X display (Xvfb), accepts its offer of
# simulation mode when no module is attached, waits until the window shows the
# simulated module and writes a screenshot of the screen as a PNG.
#
#   tools/screenshot.sh [BUILD_DIR] [OUTPUT.png] [PROGRAM ARGUMENTS...]
#   defaults: build/release  screenshot.png   (e.g. tools/screenshot.sh build/release shot.png /C)
#   SCREENSHOT_PROGRAM=rkv210_emulated: the window against the module emulator
#   (RKV210_EMULATOR_DELAY_US=N holds each answer N microseconds).
#   SCREENSHOT_XDOTOOL="..." runs those xdotool commands before the picture.
#   XVFB_SIZE=2560x1600 gives the virtual screen another size (1440x900);
#   SCREENSHOT_WM=openbox frames the windows with that window manager, so the
#   window is placed and sized as on a desktop (with QT_SCALE_FACTOR=2: 200 %).
#
# Builds the program in BUILD_DIR first when it is not there. Needs Xvfb,
# xdotool and ImageMagick's import (tools/install-deps.sh installs them).
set -eu
REPO=$(cd "$(dirname "$0")/.." && pwd)
. "$REPO/tools/xvfb-common.sh"
BUILD_DIR=${1:-$REPO/build/release}
OUTPUT=${2:-screenshot.png}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && shift
# The first free display from :99 on (SCREENSHOT_DISPLAY chooses one).
if [ -n "${SCREENSHOT_DISPLAY:-}" ]; then
    SCREEN=$SCREENSHOT_DISPLAY
else
    pick_free_display
fi
# SCREENSHOT_PROGRAM=rkv210_emulated shows the window against the module
# emulator (the firmware and calibration pages need a module).
TARGET=${SCREENSHOT_PROGRAM:-rkv210}
PROGRAM="$BUILD_DIR/$TARGET"
if [ ! -x "$PROGRAM" ]; then
    [ -f "$BUILD_DIR/CMakeCache.txt" ] || cmake -S "$REPO" -B "$BUILD_DIR" -G Ninja >/dev/null
    cmake --build "$BUILD_DIR" --target "$TARGET"
fi

XVFB_PID=
APP_PID=
WM_PID=
cleanup() {
    [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
    [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    return 0
}
trap cleanup EXIT INT TERM
start_xvfb
if [ -n "${SCREENSHOT_WM:-}" ]; then
    "$SCREENSHOT_WM" >/dev/null 2>&1 &
    WM_PID=$!
    sleep 1
fi

"$PROGRAM" "$@" &
APP_PID=$!

# The emulated module is always there; else, with no module attached, the
# program offers simulation mode.
if [ "$TARGET" = rkv210 ] && ! accept_simulation_offer; then
    echo "no simulation offer seen (a module may be attached)" >&2
fi

# Let a few polls of the (simulated) module reach the window.
sleep 3
# SCREENSHOT_XDOTOOL: xdotool commands run before the picture is taken, to
# show what the start does not (another tab, an editor opened by a double
# click), e.g. SCREENSHOT_XDOTOOL="mousemove 632 84 click 1". Steps separated
# by ";" run as separate xdotool calls, since "type" takes the rest of its
# call as the text: "click 1; type /tmp/a.rkv; key Return".
if [ -n "${SCREENSHOT_XDOTOOL:-}" ]; then
    printf '%s\n' "$SCREENSHOT_XDOTOOL" | tr ';' '\n' | while IFS= read -r step; do
        # shellcheck disable=SC2086  # the commands are meant to split into words
        [ -n "$step" ] && xdotool $step
    done
    sleep 1
fi
import -window root "$OUTPUT"
echo "screenshot written to $OUTPUT"
