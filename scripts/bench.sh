#!/usr/bin/env bash
# Builds, starts simulated meters, runs every benchmark once, prints one table
# and writes docs/performance.md. Numbers only; nothing here passes or fails.
#   BENCH_SECONDS   length of the on-line and silent-meter runs (default 60)
#   BENCH_LP_BIG    intervals of the memory download (default 65535)
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_RUN=${BENCH_SECONDS:-60}
LP_BIG=${BENCH_LP_BIG:-65535}
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
SIM=build/tools/meter-sim/kv4870-meter-sim
B=build/bench
T=$(mktemp -d)
PIDS=()
XPID=
cleanup() {
    for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
    [ -n "$XPID" ] && kill "$XPID" 2>/dev/null || true
    rm -rf "$T"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=$T

sim() { # name, extra options
    local name=$1; shift
    "$SIM" --link "$T/$name" --wire-log "$T/$name.log" "$@" >/dev/null &
    PIDS+=($!)
    for _ in $(seq 600); do [ -e "$T/$name" ] && return; sleep 0.1; done
    echo "simulator $name did not start" >&2; exit 1
}
tool() { # simulator name, program, args
    local name=$1; shift
    KV4870_COM3="$T/$name" "$@" 2>/dev/null
}
# The window figures under X: a private Xvfb server, the programs on the xcb
# platform as on a desktop.
XD=$((200 + $$ % 500))
while [ -e "/tmp/.X$XD-lock" ]; do XD=$((XD + 1)); done
Xvfb ":$XD" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
XPID=$!
for _ in $(seq 100); do DISPLAY=":$XD" xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
xtool() { # simulator name, program, args: the same under X
    local name=$1; shift
    DISPLAY=":$XD" QT_QPA_PLATFORM=xcb KV4870_COM3="$T/$name" "$@" 2>/dev/null
}

sim online; sim silent --fault silence; sim hidden; sim big --no-pacing --lp1-intervals "$LP_BIG"
sim cbig --no-pacing --lp1-intervals "$LP_BIG"
K=build/src/console/kv4870
sim dnone; sim drec; sim dmon; sim dfull; sim drec2; sim drec3; sim dmon2; sim dmon3
for n in 1 2 3; do sim wrec$n; sim wmon$n; done
sim wfull
# The three long runs together, each on its own simulator.
tool online $B/bench_poll online "$SECONDS_RUN" "$T/online.log" >"$T/r1" &
W1=$!
tool silent $B/bench_poll silent "$SECONDS_RUN" >"$T/r2" &
W2=$!
tool hidden $B/bench_poll hidden "$SECONDS_RUN" >"$T/r9" &
W9=$!
tool big $B/bench_lp_download "$LP_BIG" "$T/big-out" lpbig >"$T/r3" &
W3=$!
# The console program's memory over the same download, on its own simulator.
$B/bench_console lp $K "$T/cbig" "$T/cbig.log" "$LP_BIG" "$T/cbig.csv" clpbig >"$T/rc3" &
WC3=$!
# The diagnostics side by side: no observer, the recorder, the monitor open,
# the monitor opened on a full ring.
tool dnone $B/bench_diagnostics poll none "$SECONDS_RUN" "$T/dnone.log" >"$T/rd1" &
D1=$!
tool drec $B/bench_diagnostics poll recorder "$SECONDS_RUN" "$T/drec.log" >"$T/rd2" &
D2=$!
tool dmon $B/bench_diagnostics poll monitor "$SECONDS_RUN" "$T/dmon.log" >"$T/rd3" &
D3=$!
tool dfull $B/bench_diagnostics poll full "$SECONDS_RUN" "$T/dfull.log" >"$T/rd5" &
D5=$!
# Two more runs of the recorder and of the monitor: the difference the goal is
# about is a few tenths, as large as one run's noise; the table gives means.
DX=()
for n in 2 3; do
    tool drec$n $B/bench_diagnostics poll recorder "$SECONDS_RUN" "$T/drec$n.log" >"$T/xrec$n" &
    DX+=($!)
    tool dmon$n $B/bench_diagnostics poll monitor "$SECONDS_RUN" "$T/dmon$n.log" >"$T/xmon$n" &
    DX+=($!)
done
wait $W1 $W2 $W9 $D1 $D2 $D3 $D5 "${DX[@]}" || true
for n in 2 3; do
    sed "s/^diag_recorder_/diag_recorder${n}_/" "$T/xrec$n" >"$T/rd7$n"
    sed "s/^diag_monitor_/diag_monitor${n}_/" "$T/xmon$n" >"$T/rd8$n"
done
wait $W3 $WC3 || true
# The real window under X, in a round of its own: the program's main window
# with every part that runs from start-up (the recorder attached), three
# times, and three times with the traffic monitor open; once opened on a full
# ring. Side by side with each other, not beside the twenty programs and the
# unpaced downloads above, whose wake-ups and caches would be counted in each
# window's own CPU (as on a technician's PC, the window runs on its own).
XW=()
for n in 1 2 3; do
    xtool wrec$n $B/bench_diagnostics poll recorder "$SECONDS_RUN" "$T/wrec$n.log" |
        sed "s/^diag_recorder_/x_recorder${n}_/" >"$T/rx1$n" &
    XW+=($!)
    xtool wmon$n $B/bench_diagnostics poll monitor "$SECONDS_RUN" "$T/wmon$n.log" |
        sed "s/^diag_monitor_/x_monitor${n}_/" >"$T/rx2$n" &
    XW+=($!)
done
xtool wfull $B/bench_diagnostics poll full "$SECONDS_RUN" "$T/wfull.log" |
    sed "s/^diag_full_/x_full_/" >"$T/rx3" &
XW+=($!)
wait "${XW[@]}" || true
$B/bench_diagnostics ring 400000 >"$T/rd4" 2>/dev/null
# The monitor's own cost per update, after the long runs, without a line.
$B/bench_diagnostics update 600 >"$T/rd6" 2>/dev/null
DISPLAY=":$XD" QT_QPA_PLATFORM=xcb $B/bench_diagnostics update 600 2>/dev/null |
    sed "s/^diag_update_/x_update_/" >"$T/rx4"
# Find meter's whole default search, alone on the machine's timers.
sim scan --address 247 --baud 9600 --stop-bits 2
tool scan $B/bench_scan >"$T/ra" || true
sim latency
tool latency $B/bench_poll latency 20 >"$T/r4"
sim lp --lp1-intervals 240 --lp1-max 240 --lp-record-ms 1
tool lp $B/bench_lp_download 240 "$T/lp-out" lp240 12 >"$T/r5" || true
# kv4870 as a script runs it: one pass a process, and a download at DC = 12.
sim cread
$B/bench_console read $K "$T/cread" "$T/cread.log" 20 cread >"$T/rc1" || true
sim clp --lp1-intervals 240 --lp1-max 240 --lp-record-ms 1
$K set --port "$T/clp" --group1 12,15 --yes >/dev/null
sleep 1 # the meter records its 240 intervals anew
$B/bench_console lp $K "$T/clp" "$T/clp.log" 240 "$T/clp.csv" clp240 >"$T/rc2" || true
sim modbus
$B/bench_libmodbus_pass "$T/modbus" 25 >"$T/r6"
# Behind Ethernet gateways on the loopback: the designed pass over Modbus TCP
# beside a plain libmodbus TCP master on the same simulated gateway, and over
# RTU over TCP beside the designed pass on a serial line (its floor).
gwsim() { # option (--tcp, --rtu-tcp): prints the address the simulator listens at
    "$SIM" "$1" 127.0.0.1:0 >"$T/gw$1" &
    PIDS+=($!)
    for _ in $(seq 600); do [ -s "$T/gw$1" ] && { head -1 "$T/gw$1"; return; }; sleep 0.1; done
    echo "gateway simulator $1 did not start" >&2; exit 1
}
GW_TCP=$(gwsim --tcp)
GW_RTU=$(gwsim --rtu-tcp)
sim gwserial
$B/bench_gateway "$GW_TCP" 100 gw_tcp >"$T/rg1" 2>/dev/null || true
$B/bench_libmodbus_pass "$GW_TCP" 100 gw_libmodbus_tcp >"$T/rg2" 2>/dev/null || true
$B/bench_gateway "$GW_RTU" 100 gw_rtutcp >"$T/rg3" 2>/dev/null || true
$B/bench_gateway "$T/gwserial" 25 gw_serial >"$T/rg4" 2>/dev/null || true
$B/bench_interval_lists >"$T/r7" 2>/dev/null
LAUNCH_NS=$(date +%s%N) $B/bench_startup >"$T/r8" 2>/dev/null
$B/bench_trend >"$T/r0" 2>/dev/null
$B/bench_lp_chart 65535 >"$T/rb" 2>/dev/null
$B/bench_lp_chart 500000 2>/dev/null | sed 's/^lpchart_/lpchart5_/' >"$T/re"
scripts/bench_lp_chart_x11.sh "$B" 65535 >"$T/rf"
scripts/bench_lp_chart_x11.sh "$B" 500000 | sed 's/^lpchart_x11_/lpchart5_x11_/' >"$T/rh"
cat "$T"/r? "$T"/rc? "$T"/rd* "$T"/rg? "$T"/rx* >"$T/all"

v() { awk -v k="$1" '$1==k {print $2}' "$T/all"; }
calc() { awk "BEGIN {printf \"%.${2:-2}f\", $1}"; }
# The line's limits at 19200 baud, 10 bits a byte (8N1), with the link's 12 ms
# silence before each request and the simulator's 5 ms turnaround:
#   a transaction = (request + reply bytes) x 10 / 19200 s + 12 ms + 5 ms.
BYTE_MS=$(calc "10/19200*1000" 6)
GAP_MS=$((12 + 5))
# A pass: nine reads of N = 100, 50, 20, 90, 22, 2, 30, 2, 2 registers;
# a read request has 8 bytes, its reply 2N + 5.
PASS_BYTES=$((9 * 8 + 2 * (100 + 50 + 20 + 90 + 22 + 2 + 30 + 2 + 2) + 9 * 5))
LINE=$(calc "$PASS_BYTES*$BYTE_MS + 9*$GAP_MS" 0)
PASS=$(v online_pass_median_ms)
LIBM=$(v libmodbus_pass_median_ms)
# A download batch of 4 records of 12 channels: the pointer write (11 bytes,
# 8 back) and the read of 4 x (2 x 12 + 3) registers (8 bytes, 2 x 108 + 5 back).
BATCH_BYTES=$((11 + 8 + 8 + 2 * 4 * (2 * 12 + 3) + 5))
BATCH=$(calc "$BATCH_BYTES*$BYTE_MS + 2*$GAP_MS" 1)
LIMIT=$(calc "4000/$BATCH" 2)
row() { printf '| %s | %s | %s | %s |\n' "$1" "$2" "$3" "${4:-}"; }
# "met" or "missed": a figure against its goal (<=, <, >=).
ok() { awk -v a="$1" -v op="$2" -v b="$3" 'BEGIN {
    r = op == "<=" ? a <= b : op == "<" ? a < b : a >= b
    print r ? "met" : "missed" }'; }
both() { [ "$1" = met ] && [ "$2" = met ] && echo met || echo missed; }
mean3() { calc "($(v "$1")+$(v "$2")+$(v "$3"))/3" 3; }
max3() { awk -v a="$(v "$1")" -v b="$(v "$2")" -v c="$(v "$3")" 'BEGIN {m = a; if (b > m) m = b; if (c > m) m = c; print m}'; }
abs() { awk -v a="$1" 'BEGIN {print a < 0 ? -a : a}'; }
# The real window under X (three runs each, side by side) and offscreen.
XREC=$(mean3 x_recorder1_cpu_percent x_recorder2_cpu_percent x_recorder3_cpu_percent)
XMON=$(mean3 x_monitor1_cpu_percent x_monitor2_cpu_percent x_monitor3_cpu_percent)
REC3=$(mean3 diag_recorder_cpu_percent diag_recorder2_cpu_percent diag_recorder3_cpu_percent)
MON3=$(mean3 diag_monitor_cpu_percent diag_monitor2_cpu_percent diag_monitor3_cpu_percent)
XSHOW=$(max3 x_monitor1_show_max_ms x_monitor2_show_max_ms x_monitor3_show_max_ms)
XLATE=$(calc "$(v x_monitor1_shown_late)+$(v x_monitor2_shown_late)+$(v x_monitor3_shown_late)" 0)
CREAD=$(calc "$(v cread_pass_median_ms)/$(v cread_span_floor_ms)" 3)
FPS_X=$(awk -v a="$(v lpchart_x11_zoom_fps)" -v b="$(v lpchart_x11_pan_whole_fps)" -v c="$(v lpchart_x11_pan_zoomed_fps)" 'BEGIN {m = a; if (b < m) m = b; if (c < m) m = c; print m}')
FPS5_X=$(awk -v a="$(v lpchart5_x11_zoom_fps)" -v b="$(v lpchart5_x11_pan_whole_fps)" -v c="$(v lpchart5_x11_pan_zoomed_fps)" 'BEGIN {m = a; if (b < m) m = b; if (c < m) m = c; print m}')
TABLE=$(
    echo "| Measure | Result | Goal | Met |"
    echo "|---|---|---|---|"
    row "CPU on line, the real window under X ($(calc "$(v x_recorder1_seconds)" 0) s, three runs side by side in a round of their own): the program's main window, status bar, recorder, trend and wiring listeners, no added window open" \
        "under X $(calc "$(v x_recorder1_cpu_percent)") / $(calc "$(v x_recorder2_cpu_percent)") / $(calc "$(v x_recorder3_cpu_percent)") %, mean $(calc "$XREC") % of one core; offscreen $(calc "$(v diag_recorder_cpu_percent)") / $(calc "$(v diag_recorder2_cpu_percent)") / $(calc "$(v diag_recorder3_cpu_percent)") %, mean $(calc "$REC3") %" \
        "<= 0.8 % under X" "$(ok "$XREC" "<=" 0.8)"
    row "Traffic monitor open, auto-scrolling, over the recorder alone (the same round under X, three runs each; offscreen beside the other programs)" \
        "under X $(calc "$(v x_monitor1_cpu_percent)") / $(calc "$(v x_monitor2_cpu_percent)") / $(calc "$(v x_monitor3_cpu_percent)") %, mean $(calc "$XMON"): + $(calc "$XMON-$XREC") %; offscreen mean $(calc "$MON3"): + $(calc "$MON3-$REC3") %" \
        "<= + 0.5 % under X" "$(ok "$(calc "$XMON-$XREC" 3)" "<=" 0.5)"
    row "A frame recorded to its row painted in the monitor (under X, three runs, $(calc "$(v x_monitor1_frames_shown)+$(v x_monitor2_frames_shown)+$(v x_monitor3_frames_shown)" 0) frames)" \
        "median $(calc "$(v x_monitor1_show_median_ms)" 1) ms, largest $(calc "$XSHOW" 1) ms, over 50 ms: $XLATE; offscreen median $(calc "$(v diag_monitor_show_median_ms)" 1) ms, largest $(calc "$(v diag_monitor_show_max_ms)" 1) ms" \
        "<= 50 ms" "$(ok "$XSHOW" "<=" 50)"
    row "The traffic monitor opened on a full ring (200000 frames kept, every new frame drops the oldest row)" \
        "under X $(calc "$(v x_full_cpu_percent)") %: recorder + $(calc "$(v x_full_cpu_percent)-$XREC") %, a frame to its row median $(calc "$(v x_full_show_median_ms)" 1) ms, largest $(calc "$(v x_full_show_max_ms)" 1) ms; offscreen $(calc "$(v diag_full_cpu_percent)") %" \
        "<= + 0.5 %; <= 50 ms" "$(both "$(ok "$(calc "$(v x_full_cpu_percent)-$XREC" 3)" "<=" 0.5)" "$(ok "$(v x_full_show_max_ms)" "<=" 50)")"
    row "The traffic monitor's own cost per update, without a line: one request and its reply taken in and painted each time ($(calc "$(v x_update_count)" 0) updates)" \
        "under X $(calc "$(v x_update_cpu_ms)" 3) ms of CPU ($(calc "$(v x_update_open_cpu_ms)" 3) open, $(calc "$(v x_update_closed_cpu_ms)" 3) closed); offscreen $(calc "$(v diag_update_cpu_ms)" 3) ms" \
        "<= 0.33 ms (about 15 updates a second: + 0.5 %)" "$(ok "$(v x_update_cpu_ms)" "<=" 0.33)"
    row "Diagnostics offscreen, $(calc "$(v diag_none_seconds)" 0) s: no link observer / recorder attached / traffic monitor open" \
        "CPU $(calc "$(v diag_none_cpu_percent)") / $(calc "$(v diag_recorder_cpu_percent)") / $(calc "$(v diag_monitor_cpu_percent)") % of one core; pass period $(calc "$(v diag_none_pass_median_ms)" 1) / $(calc "$(v diag_recorder_pass_median_ms)" 1) / $(calc "$(v diag_monitor_pass_median_ms)" 1) ms" "-"
    row "CPU on line offscreen, the designed form alone (no status bar or added parts), $(calc "$(v online_seconds)" 0) s; the same not shown (the rest is painting)" \
        "$(calc "$(v online_cpu_percent)") %; not shown $(calc "$(v hidden_cpu_percent)") % of one core" "-"
    # The floor of the same span: the line limit and the wait from each
    # reply's end to the look that takes it, were every look on time.
    PFLOOR=$(calc "$LINE + 9*$(v online_look_schedule_ms_per_read)" 1)
    row "Poll pass period, median of $(calc "$(v online_passes)" 0) passes" \
        "$(calc "$PASS" 1) ms = $(calc "$PASS/$PFLOOR" 3) x the floor of the same span ($PFLOOR ms: the line limit and the looks' schedule); $(calc "$PASS/$LINE" 3) x the line limit alone ($LINE ms)" \
        "<= 1.02 x the floor" "$(ok "$(calc "$PASS/$PFLOOR" 3)" "<=" 1.02)"
    row "Plain libmodbus master, same nine reads (median of 25)" \
        "$(calc "$LIBM" 1) ms; tool/libmodbus = $(calc "$PASS/$LIBM" 2); of the $(calc "$PASS-$LIBM" 0) ms, 9 x 12 ms silence explain 108 and the looks every 10 ms after sending $(calc "9*$(v online_look_schedule_ms_per_read)" 0)" "-"
    row "Designed pass over Modbus TCP on the loopback (median of $(calc "$(v gw_tcp_passes)" 0)) beside a plain libmodbus TCP master, same nine reads (median of $(calc "$(v gw_libmodbus_tcp_passes)" 0))" \
        "$(calc "$(v gw_tcp_pass_median_ms)" 1) ms vs $(calc "$(v gw_libmodbus_tcp_pass_median_ms)" 2) ms: tool/libmodbus = $(calc "$(v gw_tcp_pass_median_ms)/$(v gw_libmodbus_tcp_pass_median_ms)" 1); the 12 ms silences and the 10 ms looks (9 x 22 = 198 ms) leave $(calc "$(v gw_tcp_pass_median_ms)-198" 1) ms; CPU $(calc "$(v gw_tcp_cpu_percent)") % of one core" "-"
    row "Designed pass over RTU over TCP on the loopback (median of $(calc "$(v gw_rtutcp_passes)" 0)) beside the designed pass on a paced 19200 serial line (median of $(calc "$(v gw_serial_passes)" 0))" \
        "$(calc "$(v gw_rtutcp_pass_median_ms)" 1) ms vs $(calc "$(v gw_serial_pass_median_ms)" 1) ms = $(calc "$(v gw_rtutcp_pass_median_ms)/$(v gw_serial_pass_median_ms)" 3) x the serial pass; CPU $(calc "$(v gw_rtutcp_cpu_percent)") % of one core" "-"
    row "CPU waiting on a silent meter, $(calc "$(v silent_seconds)" 0) s ($(calc "$(v silent_give_ups)" 0) give-ups, back on line each time)" \
        "$(calc "$(v silent_cpu_percent)") % of one core" "<= 1 %" "$(ok "$(v silent_cpu_percent)" "<=" 1)"
    row "Event latency during passes ($(calc "$(v latency_events)" 0) posted events, 20 s)" \
        "median $(calc "$(v latency_median_ms)" 3) ms, largest $(calc "$(v latency_max_ms)" 2) ms" "<= 15 ms" "$(ok "$(v latency_max_ms)" "<=" 15)"
    row "Download of 240 intervals, group 1, DC = $(calc "$(v lp240_data_counter)" 0)" \
        "$(calc "$(v lp240_intervals_per_s)" 1) intervals/s ($(calc "$(v lp240_batch_ms)" 1) ms a batch) = $(calc "$(v lp240_intervals_per_s)/$LIMIT" 3) x the limit ($LIMIT/s, $BATCH ms a batch)" ">= 0.85" "$(ok "$(calc "$(v lp240_intervals_per_s)/$LIMIT" 3)" ">=" 0.85)"
    row "Filling both interval lists with 65535 intervals (median of 5)" \
        "$(calc "$(v lists_fill_median_ms)" 1) ms (largest $(calc "$(v lists_fill_max_ms)" 1) ms)" "<= 100 ms" "$(ok "$(v lists_fill_median_ms)" "<=" 100)"
    row "Peak resident memory over a download of $LP_BIG intervals (no pacing, complete: $(calc "$(v lpbig_complete)" 0))" \
        "$(calc "$(v lpbig_peak_at_1000_kb)/1024" 1) MB after 1000 intervals, $(calc "$(v lpbig_peak_end_kb)/1024" 1) MB at the last: $(awk -v g="$(v lpbig_peak_growth_kb)" 'BEGIN {printf "%+.2f", g/1024}') MB" "< 2 MB growth" "$(ok "$(abs "$(v lpbig_peak_growth_kb)")" "<" 2048)"
    row "kv4870 read: one pass, median of $(calc "$(v cread_runs)" 0) runs (a process each), from the first request to the end of the last reply" \
        "$(calc "$(v cread_pass_median_ms)" 1) ms = $CREAD x the floor of the same span ($(calc "$(v cread_span_floor_ms)" 1) ms: the requests and replies at 19200 baud, 9 turnarounds of 5 ms, 8 silences of 12 ms and 8 waits for the look that finds a reply); start-up to the first request $(calc "$(v cread_startup_median_ms)" 1) ms, exit $(calc "$(v cread_exit_median_ms)" 1) ms, whole run $(calc "$(v cread_wall_median_ms)" 0) ms" "<= 1.02" "$(ok "$CREAD" "<=" 1.02)"
    row "kv4870 lp: 240 intervals, group 1, DC = 12" \
        "$(calc "$(v clp240_intervals_per_s)" 1) intervals/s ($(calc "$(v clp240_batch_ms)" 1) ms a batch) = $(calc "$(v clp240_intervals_per_s)/$LIMIT" 3) x the limit ($LIMIT/s); whole run with start-up $(calc "$(v clp240_wall_s)" 1) s" ">= 0.9" "$(ok "$(calc "$(v clp240_intervals_per_s)/$LIMIT" 3)" ">=" 0.9)"
    row "kv4870 lp: peak resident memory over $LP_BIG intervals (no pacing, complete: $(calc "$(v clpbig_complete)" 0))" \
        "$(calc "$(v clpbig_peak_at_1000_kb)/1024" 1) MB after 1000 intervals, $(calc "$(v clpbig_peak_end_kb)/1024" 1) MB at the last: $(awk -v g="$(v clpbig_peak_growth_kb)" 'BEGIN {printf "%+.2f", g/1024}') MB" "flat (< 1 MB)" "$(ok "$(abs "$(v clpbig_peak_growth_kb)")" "<" 1024)"
    row "Recorder ring holding $(calc "$(v ring_frames_kept)" 0) frames (the nine reads' requests and replies)" \
        "$(calc "$(v ring_full_mb)" 1) MB; $(calc "$(v ring_more_frames)" 0) frames more: $(awk -v g="$(v ring_growth_after_full_mb)" 'BEGIN {printf "%+.2f", g}') MB" "< 50 MB, flat once full (< 1 MB)" \
        "$(both "$(ok "$(v ring_full_mb)" "<" 50)" "$(ok "$(abs "$(v ring_growth_after_full_mb)")" "<" 1)")"
    row "Find meter, whole default search: 250 addresses x 2 baud x 2 stop bits, 50 ms allowance, meter at 247, 9600, 2 stop bits (found: $(calc "$(v scan_found_247_9600_2)" 0), $(calc "$(v scan_hits)" 0) hits)" \
        "$(calc "$(v scan_seconds)" 1) s = $(calc "$(v scan_ratio)" 3) x the floor ($(calc "$(v scan_floor_seconds)" 1) s); CPU $(calc "$(v scan_cpu_percent)") % of one core" "<= 1.10 x floor, <= 90 s" \
        "$(both "$(ok "$(v scan_ratio)" "<=" 1.10)" "$(ok "$(v scan_seconds)" "<=" 90)")"
    row "Start-up to the window shown (offscreen)" "$(calc "$(v startup_to_shown_ms)" 0) ms" "-"
    row "Resident memory after start-up" "$(calc "$(v startup_rss_kb)/1024" 1) MB" "-"
    row "Live trend: a day of passes ($(calc "$(v trend_passes)" 0) x 0.6 s) recorded (6 channels, $(calc "$(v trend_rows)" 0) rows, $(calc "$(v trend_file_mb)" 1) MB) with the window on the last hour" \
        "resident $(calc "$(v trend_rss_hour_kb)/1024" 1) MB after 1 h, $(calc "$(v trend_rss_four_hours_kb)/1024" 1) MB after 4 h, $(calc "$(v trend_rss_day_kb)/1024" 1) MB after 24 h: $(awk -v a="$(v trend_rss_four_hours_kb)" -v b="$(v trend_rss_day_kb)" 'BEGIN {printf "%+.2f", (b-a)/1024}') MB over the last 20 h; history $(calc "$(v trend_history_samples)" 0) samples" "flat (< 1 MB)" \
        "$(ok "$(abs "$(calc "$(v trend_rss_day_kb)-$(v trend_rss_four_hours_kb)" 0)")" "<" 1024)"
    row "Live trend: cost of one pass (decode, history, row written and flushed), median" "$(calc "$(v trend_pass_median_us)" 1) us" "-"
    row "Live trend: one redraw with 6 series, painting included (median of 30), history full" \
        "last minute: $(calc "$(v trend_1min_redraw_median_ms)" 1) ms, $(calc "$(v trend_1min_series_points)" 0) points a series, at most every $(calc "$(v trend_1min_redraw_interval_ms)" 0) ms; last hour: $(calc "$(v trend_60min_redraw_median_ms)" 1) ms, $(calc "$(v trend_60min_series_points)" 0) points, at most every $(calc "$(v trend_60min_redraw_interval_ms)" 0) ms" "-"
    row "Live trend: CPU at a pass every 0.6 s (pass cost + redraws)" \
        "last minute $(calc "($(v trend_pass_median_us)/1000 + $(v trend_1min_redraw_median_ms) * 600 / ($(v trend_1min_redraw_interval_ms) > 600 ? $(v trend_1min_redraw_interval_ms) : 600)) / 6" 2) %, last hour $(calc "($(v trend_pass_median_us)/1000 + $(v trend_60min_redraw_median_ms) * 600 / $(v trend_60min_redraw_interval_ms)) / 6" 2) % of one core" "-"
    row "Load-profile chart: open a file of $(calc "$(v lpchart_intervals)" 0) intervals x 12 channels ($(calc "$(v lpchart_file_mb)" 1) MB) to the first picture" \
        "under X $(calc "$(v lpchart_x11_first_picture_ms)" 0) ms; offscreen $(calc "$(v lpchart_first_picture_ms)" 0) ms (read in the worker and tables: $(calc "$(v lpchart_loaded_ms)" 0) ms)" "<= 200 ms under X" "$(ok "$(v lpchart_x11_first_picture_ms)" "<=" 200)"
    row "Load-profile chart: the same with $(calc "$(v lpchart5_intervals)" 0) intervals ($(calc "$(v lpchart5_file_mb)" 1) MB)" \
        "under X $(calc "$(v lpchart5_x11_first_picture_ms)" 0) ms; offscreen $(calc "$(v lpchart5_first_picture_ms)" 0) ms (read and tables: $(calc "$(v lpchart5_loaded_ms)" 0) ms)" "<= 1 s under X" "$(ok "$(v lpchart5_x11_first_picture_ms)" "<=" 1000)"
    row "Load-profile chart under X at 1280x800, $(calc "$(v lpchart_intervals)" 0) intervals: frames a second, wheel and right-button drags from xdotool, counted as completed paints" \
        "zoom $(calc "$(v lpchart_x11_zoom_fps)" 1), pan over the whole file $(calc "$(v lpchart_x11_pan_whole_fps)" 1), pan zoomed in $(calc "$(v lpchart_x11_pan_zoomed_fps)" 1) fps; offscreen (a repaint each step) $(calc "$(v lpchart_zoom_fps)" 1) / $(calc "$(v lpchart_pan_whole_fps)" 1) / $(calc "$(v lpchart_pan_zoomed_fps)" 1) fps" ">= 60 fps under X" "$(ok "$FPS_X" ">=" 60)"
    row "The same at $(calc "$(v lpchart5_intervals)" 0) intervals" \
        "zoom $(calc "$(v lpchart5_x11_zoom_fps)" 1), pan over the whole file $(calc "$(v lpchart5_x11_pan_whole_fps)" 1), pan zoomed in $(calc "$(v lpchart5_x11_pan_zoomed_fps)" 1) fps; offscreen $(calc "$(v lpchart5_zoom_fps)" 1) / $(calc "$(v lpchart5_pan_whole_fps)" 1) / $(calc "$(v lpchart5_pan_zoomed_fps)" 1) fps" ">= 30 fps under X" "$(ok "$FPS5_X" ">=" 30)"
    row "Load-profile chart: one frame of the whole file, offscreen, $(calc "$(v lpchart_points_drawn)" 0) points drawn" \
        "$(calc "$(v lpchart_frame_layout_ms)" 1) ms taking the points for the new range, $(calc "$(v lpchart_frame_paint_ms)" 1) ms painting ($(calc "$(v lpchart_frame_paint_bare_ms)" 1) ms with every channel off)" "-"
)
CPU=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')
MACHINE="$(nproc) cores, $CPU; $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "$MACHINE"
echo "$TABLE"
mkdir -p docs
# The written analysis below the table is kept from one run to the next.
NOTES=$(sed -n '/^## /,$p' docs/performance.md 2>/dev/null || true)
{
    echo "# Performance"
    echo
    echo "Measured by \`scripts/bench.sh\` (BENCH_SECONDS=$SECONDS_RUN, BENCH_LP_BIG=$LP_BIG) on $MACHINE."
    echo "The tool's own code (the window or its poll pass and download, the link, QtSerialPort,"
    echo "SteadyClock, QtEventPump) against \`kv4870-meter-sim\` at 19200 8N1 with a 5 ms turnaround,"
    echo "paced unless noted. The on-line, silent-meter and memory runs run at the same time, each"
    echo "on its own simulator. Start-up is measured by a program that builds the window as the"
    echo "tool's main() does. Window figures are the real window under X (a private Xvfb, the xcb"
    echo "platform) where the row says so, run in a round of their own after the others; the same"
    echo "programs offscreen ran beside the other long runs. A goal is met or missed by the figure"
    echo "named first."
    echo
    echo "$TABLE"
    if [ -n "$NOTES" ]; then
        echo
        echo "$NOTES"
    fi
} >docs/performance.md

# ---- The logger (kv4870 log) -------------------------------------------------
# scripts/bench-logger.sh runs its own simulators (and a broker when mosquitto
# is there), prints its table with goals and a met column, and puts the table
# into the logger section of docs/performance.md, between its markers.
#   BENCH_LOGGER_SECONDS  length of each of the logger's runs (default 40)
echo
BENCH_SECONDS="${BENCH_LOGGER_SECONDS:-40}" scripts/bench-logger.sh --docs docs/performance.md
# ---- end of the logger --------------------------------------------------------
