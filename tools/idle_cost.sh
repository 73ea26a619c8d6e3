#!/bin/sh
# What the configurator costs while it only shows a module: starts it on a
# virtual X display (Xvfb), accepts its offer of simulation mode, lets it run
# and prints the process's CPU share and resident memory.
#
#   tools/idle_cost.sh [BUILD_DIR] [SECONDS]
#   defaults: build/release  60
#
# The CPU share is the CPU time the process used (user and system, all its
# threads) divided by the wall time it was measured over, so other work on the
# machine does not inflate it; 100 % is one core. The wake-ups are the times
# the process's threads were put on a CPU: the voluntary and involuntary
# context switches of all its threads (/proc/PID/task/*/status) per second; on
# a laptop each one keeps the CPU from its deeper sleep states. Targets: at
# most 0.3 % of one core, at most 20 wake-ups a second, resident memory under
# 60 MB. Builds the program in BUILD_DIR first when it is not there. Needs
# Xvfb and xdotool (tools/install-deps.sh installs them).
#
# IDLE_COST_TRENDS=1 opens the trend window ("Команды" -> "Графики...", from
# the keyboard) before the measurement: following the newest data at its
# first span, T1-T4 ticked.
#
# Then, for the same time on the same display, it measures a window that only
# runs a 10 ms timer (tools/idle/timer_floor.cpp), as timer 1 once did: what
# such a timer costs depends on the machine (on a virtual machine, far more
# than on real hardware), so the program's figures can be read against it.
set -eu
REPO=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${1:-$REPO/build/release}
SECONDS_TO_RUN=${2:-60}
. "$REPO/tools/xvfb-common.sh"
ensure_program_and_floor
pick_free_display
XVFB_PID=
APP_PID=
FLOOR_PID=
SCRATCH=
cleanup() {
    [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
    [ -n "$FLOOR_PID" ] && kill "$FLOOR_PID" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    [ -n "$SCRATCH" ] && rm -rf "$SCRATCH"
    return 0
}
trap cleanup EXIT INT TERM
start_xvfb

# Started from a scratch folder: nothing the program might write lands here.
SCRATCH=$(mktemp -d)
(cd "$SCRATCH" && exec "$PROGRAM") &
APP_PID=$!

accept_simulation_offer || echo "no simulation offer seen (a module may be attached)" >&2
if [ "${IDLE_COST_TRENDS:-0}" = 1 ]; then
    sleep 2
    # Alt+К opens "Команды" at its first item; Up wraps to its last, "Графики...".
    xdotool key alt+r
    sleep 0.5
    xdotool key Up
    xdotool key Return
    sleep 1
    xdotool search --name '^Графики$' >/dev/null 2>&1 || { echo "the trend window did not open" >&2; exit 1; }
fi
# Start-up (fonts, first complete poll) is not part of the idle cost.
sleep 5

# CPU time of a process in nanoseconds, all its threads: the scheduler's own
# account of the time each thread ran. (The user and system times in
# /proc/PID/stat are sampled at the kernel's clock tick; a process that wakes
# briefly on a timer is mostly missed or mostly caught by those samples.)
cpu_ns() {
    cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ sum += $1 } END { printf "%.0f\n", sum }'
}
# The same for each thread, as "name ns" lines.
thread_ns() {
    for task in /proc/"$1"/task/*; do
        printf '%s %s %s\n' "${task##*/}" "$(tr ' ' _ <"$task/comm")" "$(cut -d' ' -f1 "$task/schedstat")"
    done 2>/dev/null
}
now() { date +%s.%N; }
# Context switches of a process, all its threads: each is one wake-up of a
# thread (voluntary: it slept and was woken; involuntary: it was preempted).
switches() {
    cat /proc/"$1"/task/*/status 2>/dev/null |
        awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ { sum += $2 } END { printf "%.0f\n", sum }'
}
# The same for each thread, as "tid switches" lines.
thread_switches() {
    for task in /proc/"$1"/task/*; do
        printf '%s %s\n' "${task##*/}" \
            "$(awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ { sum += $2 } END { print sum + 0 }' "$task/status")"
    done 2>/dev/null
}

kill -0 "$APP_PID" 2>/dev/null || { echo "the program ended early" >&2; exit 1; }
start_wall=$(now)
start_cpu=$(cpu_ns "$APP_PID")
start_display=$(cpu_ns "$XVFB_PID")
thread_ns "$APP_PID" | sort >"$SCRATCH/threads.start"
thread_switches "$APP_PID" | sort >"$SCRATCH/switches.start"
sleep "$SECONDS_TO_RUN"
kill -0 "$APP_PID" 2>/dev/null || { echo "the program ended during the measurement" >&2; exit 1; }
thread_switches "$APP_PID" | sort >"$SCRATCH/switches.end"
# Thread by thread, so a thread that ends during the measurement does not take
# its earlier switches off the sum; a thread started meanwhile counts whole.
switch_delta=$(awk 'NR == FNR { start[$1] = $2; next } { sum += $2 - ($1 in start ? start[$1] : 0) }
    END { printf "%.0f\n", sum }' "$SCRATCH/switches.start" "$SCRATCH/switches.end")
end_cpu=$(cpu_ns "$APP_PID")
end_display=$(cpu_ns "$XVFB_PID")
thread_ns "$APP_PID" | sort >"$SCRATCH/threads.end"
end_wall=$(now)
rss_kb=$(awk '/^VmRSS:/ { print $2 }' "/proc/$APP_PID/status")
peak_kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$APP_PID/status")

kill "$APP_PID" 2>/dev/null || true
wait "$APP_PID" 2>/dev/null || true
APP_PID=

# The floor: the bare 10 ms timer, measured the same way for the same time.
"$FLOOR" 2>/dev/null &
FLOOR_PID=$!
sleep 2
kill -0 "$FLOOR_PID" 2>/dev/null || { echo "the timer floor reference did not start" >&2; exit 1; }
floor_w0=$(now)
floor_c0=$(cpu_ns "$FLOOR_PID")
floor_s0=$(switches "$FLOOR_PID")
sleep "$SECONDS_TO_RUN"
floor_s1=$(switches "$FLOOR_PID")
floor_c1=$(cpu_ns "$FLOOR_PID")
floor_w1=$(now)

awk -v w0="$start_wall" -v w1="$end_wall" -v c0="$start_cpu" -v c1="$end_cpu" \
    -v d0="$start_display" -v d1="$end_display" \
    -v fw0="$floor_w0" -v fw1="$floor_w1" -v fc0="$floor_c0" -v fc1="$floor_c1" \
    -v switched="$switch_delta" -v fs0="$floor_s0" -v fs1="$floor_s1" \
    -v rss="$rss_kb" -v peak="$peak_kb" \
    -v trends="$([ "${IDLE_COST_TRENDS:-0}" = 1 ] && echo ', trend window open')" 'BEGIN {
    wall = w1 - w0
    cpu = (c1 - c0) / 1e9
    share = 100 * cpu / wall
    wakes = switched / wall
    floor = 100 * (fc1 - fc0) / 1e9 / (fw1 - fw0)
    floorWakes = (fs1 - fs0) / (fw1 - fw0)
    mb = rss / 1024
    printf "measured over:    %.1f s of wall time, simulation mode, idle%s\n", wall, trends
    printf "CPU share:        %.2f %% of one core (%.2f s of CPU time)   target: at most 0.3 %%\n", share, cpu
    printf "wake-ups:         %.1f a second (context switches of all threads)   target: at most 20\n", wakes
    printf "10 ms timer:      %.2f %% of one core, %.1f wake-ups a second (a window with only a 10 ms timer, same display)\n", floor, floorWakes
    printf "resident memory:  %.1f MB (peak %.1f MB)   target: under 60 MB\n", mb, peak / 1024
    printf "display server:   %.2f %% of one core (drawing what the program shows)\n", 100 * (d1 - d0) / 1e9 / wall
    if (share <= 0.3 && wakes <= 20 && mb < 60) verdict = "within target"
    else verdict = "OVER TARGET"
    printf "verdict:          %s\n", verdict
}'
# Where the time and the wake-ups went, thread by thread (threads that ran
# less than 0.01 % and woke less than once a second left out).
join "$SCRATCH/threads.start" "$SCRATCH/threads.end" >"$SCRATCH/threads"
join "$SCRATCH/switches.start" "$SCRATCH/switches.end" >"$SCRATCH/switches"
join "$SCRATCH/threads" "$SCRATCH/switches" | awk -v w0="$start_wall" -v w1="$end_wall" '{
    share = 100 * ($5 - $3) / 1e9 / (w1 - w0)
    wakes = ($7 - $6) / (w1 - w0)
    if (share >= 0.01 || wakes >= 1) printf "  thread %-8s %-16s %.2f %%  %6.1f wake-ups/s\n", $1, $2, share, wakes
}'
