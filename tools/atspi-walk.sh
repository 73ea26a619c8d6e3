#!/bin/sh
# Runs the configurator on a virtual X display with a window manager and the
# accessibility bus, in simulation mode, and walks what a screen reader finds
# there (tools/atspi_walk.py): every focusable object named, every drop-down
# labelled. Needs Xvfb, openbox, xdotool, dbus, at-spi2-core and
# python3-pyatspi (tools/install-deps.sh installs them); Debian's own python3
# runs the walk, as pyatspi is installed for it.
#
#   tools/atspi-walk.sh [BUILD_DIR] [MENU ITEM...]   e.g. build/dev "Графики..."
#   tools/atspi-walk.sh build/release "Проверить связь по сети..."   the network check window
set -eu
REPO=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${1:-$REPO/build/release}
[ $# -gt 0 ] && shift
exec dbus-run-session -- sh -c '
    set -eu
    . "$0/tools/xvfb-common.sh"
    pick_free_display
    start_xvfb
    openbox >/dev/null 2>&1 &
    WM_PID=$!
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 LANG=ru_RU.UTF-8
    "$1/rkv210" >/dev/null 2>&1 &
    APP_PID=$!
    trap "kill $APP_PID $WM_PID $XVFB_PID 2>/dev/null || true" EXIT
    accept_simulation_offer || true
    sleep 2
    shift
    /usr/bin/python3 "$0/tools/atspi_walk.py" rkv210 "$@"
' "$REPO" "$BUILD_DIR" "$@"
