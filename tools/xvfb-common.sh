# Shared by the scripts that run the window on a virtual X display (sourced).

# The first free display from :99 on, in SCREEN.
pick_free_display() {
    n=99
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    SCREEN=":$n"
}

# Starts Xvfb on SCREEN (1440 x 900, or XVFB_SIZE such as 2560x1600), sets
# XVFB_PID and DISPLAY and waits until the display answers.
start_xvfb() {
    Xvfb "$SCREEN" -screen 0 "${XVFB_SIZE:-1440x900}x24" -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    export DISPLAY="$SCREEN"
    i=0
    until xdotool getdisplaygeometry >/dev/null 2>&1; do
        i=$((i + 1)); [ $i -gt 50 ] && { echo "Xvfb did not start on $SCREEN" >&2; exit 1; }
        sleep 0.1
    done
}

# Accepts the program's offer of simulation mode (a box titled with the
# program's name) when it comes within 10 s; fails when none came.
accept_simulation_offer() {
    i=0
    while [ $i -lt 50 ]; do
        box=$(xdotool search --onlyvisible --name '^RKV210$' 2>/dev/null | head -n 1 || true)
        if [ -n "$box" ]; then
            xdotool windowfocus --sync "$box" key Return
            return 0
        fi
        i=$((i + 1))
        sleep 0.2
    done
    return 1
}

# Builds the program and the bare timer window in BUILD_DIR when either is
# missing, then sets PROGRAM and FLOOR to their absolute paths.
ensure_program_and_floor() {
    if [ ! -x "$BUILD_DIR/rkv210" ] || [ ! -x "$BUILD_DIR/rkv210_timer_floor" ]; then
        [ -f "$BUILD_DIR/CMakeCache.txt" ] ||
            cmake -S "$REPO" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
        cmake --build "$BUILD_DIR" --target rkv210 rkv210_timer_floor
    fi
    PROGRAM="$(cd "$BUILD_DIR" && pwd)/rkv210"
    FLOOR="$(cd "$BUILD_DIR" && pwd)/rkv210_timer_floor"
}
