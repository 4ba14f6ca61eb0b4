#!/usr/bin/env bash
# The load-profile chart under X as a person uses it: bench_lp_chart_x11 shows
# the chart window (1280x800) on a private Xvfb server, and xdotool sends it
# wheel clicks and right-button drags at about 400 events a second, more than
# it can paint, so that the frames a second are the chart's own rate: the
# chart's completed paints from the phase's first event until its frames end
# (at most 250 ms after its last event).
# Prints "name value" lines like the other benchmarks.
#   bench_lp_chart_x11.sh [bench folder] [intervals]
set -euo pipefail
B=${1:-build/bench}
N=${2:-65535}
T=$(mktemp -d)
XPID= PID=
cleanup() {
    [ -n "$PID" ] && kill "$PID" 2>/dev/null || true
    [ -n "$XPID" ] && kill "$XPID" 2>/dev/null || true
    rm -rf "$T"
}
trap cleanup EXIT
# A display number of our own.
D=$((200 + $$ % 500))
while [ -e "/tmp/.X$D-lock" ]; do D=$((D + 1)); done
Xvfb ":$D" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
XPID=$!
export DISPLAY=":$D" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$T
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

"$B/bench_lp_chart_x11" "$N" 60 "$T/frames" >"$T/out" 2>/dev/null &
PID=$!
for _ in $(seq 1200); do grep -q '^ready' "$T/out" && break; sleep 0.05; done
read -r _ X Y W H < <(grep '^ready' "$T/out")
CX=$((X + W / 2)) CY=$((Y + H / 2))
xdotool mousemove "$CX" "$CY"
sleep 0.5

now() { date +%s%N; }
# `count` pointer moves by `dx` pixels, 2 ms apart.
moves() {
    local count=$1 dx=$2
    local args=()
    for _ in $(seq "$count"); do args+=(mousemove_relative -- "$dx" 0 sleep 0.002); done
    xdotool "${args[@]}"
}
PHASES=()
phase() { # name, then what to do
    local name=$1; shift
    local from; from=$(now)
    "$@"
    PHASES+=("$name $from $(now)")
    sleep 0.3
}
zoom() { # ten times twenty wheel clicks in and twenty out: the whole file at each end
    for _ in $(seq 10); do
        xdotool click --repeat 20 --delay 2 4
        xdotool click --repeat 20 --delay 2 5
    done
}
drag() { # the right button held, 40 steps of 8 px each way, ten times
    xdotool mousedown 3
    for _ in $(seq 10); do moves 40 8; moves 40 -8; done
    xdotool mouseup 3
}
phase zoom zoom
phase pan_whole drag
xdotool click --repeat 9 --delay 50 4
sleep 0.3
phase pan_zoomed drag

kill -TERM "$PID"
wait "$PID" || { echo "bench_lp_chart_x11 failed" >&2; exit 1; }
PID=
grep -v '^ready' "$T/out"
echo "lpchart_x11_intervals $N"
for p in "${PHASES[@]}"; do
    read -r name from to <<<"$p"
    awk -v name="$name" -v from="$from" -v to="$to" '
        $1 >= from && $1 <= to + 250e6 { n++; last = $1 }
        END {
            end = last > to ? last : to
            printf "lpchart_x11_%s_fps %.1f\nlpchart_x11_%s_frames %d\n", name, n / ((end - from) / 1e9), name, n
        }' "$T/frames"
done
