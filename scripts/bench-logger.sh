#!/usr/bin/env bash
# The logger's figures (numbers only; nothing here passes or fails):
#  - one line of 8 simulated meters polled as fast as the line allows,
#    against one meter alone on the same line (the line's limit);
#  - CPU and memory of the logger per meter-pass;
#  - publish latency, from a pass's last reply to the broker's delivery;
#  - memory over a simulated day of 4 lines x 8 meters (bench_logger_day).
# Prints one table with the goals and whether each is met; with --docs FILE
# also puts it into FILE between the lines "<!-- logger table -->" and
# "<!-- end of logger table -->" (scripts/bench.sh does, for docs/performance.md).
#   BENCH_SECONDS   length of each run (default 30)
#   BENCH_HOURS     hours of the simulated day (default 24)
set -euo pipefail
cd "$(dirname "$0")/.."
SECS=${BENCH_SECONDS:-30}
HOURS=${BENCH_HOURS:-24}
DOCS=
[ "${1:-}" = --docs ] && DOCS=$2
cmake --build build -j3 --target kv4870 kv4870-meter-sim bench_logger_day >/dev/null
SIM=build/tools/meter-sim/kv4870-meter-sim
K=build/src/console/kv4870
T=$(mktemp -d)
PIDS=()
cleanup() { for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$T"; }
trap cleanup EXIT

sim() { # name, options
    local name=$1; shift
    "$SIM" --link "$T/$name" "$@" >/dev/null &
    PIDS+=($!)
    for _ in $(seq 600); do [ -e "$T/$name" ] && return; sleep 0.1; done
    echo "simulator $name did not start" >&2; exit 1
}
config() { # file, link, first address, count, extra toml
    { printf '[[line]]\nport = "%s"\n' "$2"
      for i in $(seq 0 $(($4 - 1))); do printf '  [[line.meter]]\n  address = %d\n  period = "0s"\n' $(($3 + i)); done
      printf '[files]\ndirectory = "%s"\n[spool]\npath = "%s"\n%b' "$T/files-$(basename "$1")" "$T/spool-$(basename "$1")" "${5:-}"
    } >"$1"
}
run() { # config; prints "passes cpu_seconds rss_kb"
    "$K" log --config "$1" 2>/dev/null &
    local pid=$!
    PIDS+=($pid)
    sleep "$SECS"
    local ticks rss
    ticks=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
    kill -TERM "$pid"; wait "$pid" || true
    local passes
    passes=$(cat "$T"/files-"$(basename "$1")"/*.lp | wc -l)
    echo "$passes $(echo "scale=3; $ticks / $(getconf CLK_TCK)" | bc) $rss"
}

sim one; sim eight --addresses 15,16,17,18,19,20,21,22
config "$T/one.toml" "$T/one" 15 1
config "$T/eight.toml" "$T/eight" 15 8
read -r P1 C1 R1 < <(run "$T/one.toml")
read -r P8 C8 R8 < <(run "$T/eight.toml")

# 4 lines x 8 meters in one process: CPU per meter-pass, and the memory a
# quarter into the run against its end (flat: no growth per pass).
for l in 1 2 3 4; do sim "four$l" --addresses 15,16,17,18,19,20,21,22; done
{ for l in 1 2 3 4; do
    printf '[[line]]\nport = "%s"\n' "$T/four$l"
    for a in $(seq 15 22); do printf '  [[line.meter]]\n  address = %d\n  period = "0s"\n' "$a"; done
  done
  printf '[files]\ndirectory = "%s"\n[spool]\npath = "%s"\n' "$T/files-four.toml" "$T/spool-four"
} >"$T/four.toml"
"$K" log --config "$T/four.toml" 2>/dev/null &
FPID=$!
PIDS+=($FPID)
sleep $((SECS / 4))
RQ=$(awk '/VmRSS/ {print $2}' "/proc/$FPID/status")
sleep $((SECS - SECS / 4))
F_TICKS=$(awk '{print $14 + $15}' "/proc/$FPID/stat")
RF=$(awk '/VmRSS/ {print $2}' "/proc/$FPID/status")
kill -TERM "$FPID"; wait "$FPID" || true
PF=$(cat "$T"/files-four.toml/*.lp | wc -l)
CF=$(echo "scale=3; $F_TICKS / $(getconf CLK_TCK)" | bc)

# Publish latency through a real broker on the loopback.
LAT="not measured (mosquitto missing: apt-get install mosquitto mosquitto-clients)"
if command -v mosquitto >/dev/null && command -v mosquitto_sub >/dev/null; then
    for _ in $(seq 20); do
        MP=$(shuf -i 20000-60000 -n 1)
        printf 'listener %d 127.0.0.1\nallow_anonymous true\npersistence false\n' "$MP" >"$T/m.conf"
        mosquitto -c "$T/m.conf" >/dev/null 2>&1 &
        MPID=$!
        sleep 0.5
        kill -0 "$MPID" 2>/dev/null && break
    done
    PIDS+=($MPID)
    mosquitto_sub -h 127.0.0.1 -p "$MP" -t 'kv4870/+/state' -F '%U %p' >"$T/sub.txt" &
    PIDS+=($!)
    sim lat --addresses 15,16,17,18
    config "$T/lat.toml" "$T/lat" 15 4 "[mqtt]\nurl = \"mqtt://127.0.0.1:$MP\"\n"
    run "$T/lat.toml" >/dev/null
    # received (s) - the record's time (its last reply), in ms, sorted
    while read -r got payload; do
        at=$(echo "$payload" | sed -n 's/.*"time":"\([^"]*\)".*/\1/p')
        [ -n "$at" ] && echo "($got - $(date -d "$at" +%s.%N)) * 1000" | bc -l
    done <"$T/sub.txt" | sort -g >"$T/lat.txt"
    N=$(wc -l <"$T/lat.txt")
    if [ "$N" -gt 0 ]; then
        MED=$(sed -n "$(((N + 1) / 2))p" "$T/lat.txt")
        P99=$(sed -n "$(((N * 99 + 99) / 100))p" "$T/lat.txt")
        LAT=$(printf 'median %.1f ms, p99 %.1f ms over %d messages' "$MED" "$P99" "$N")
    fi
fi

# The pipeline after the line (records, numbers, files, InfluxDB's spool and
# batches, the scrape's state) over a simulated day, on a memory-backed folder
# where there is one: the figure is memory, not the disk's syncs.
sim day --addresses 15,16,17,18,19,20,21,22
DAYDIR=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
build/bench/bench_logger_day "$T/day" "$DAYDIR" "$HOURS" >"$T/day.txt" 2>/dev/null || true
rm -rf "$DAYDIR"
d() { awk -v k="$1" '$1==k {print $2}' "$T/day.txt"; }

rate() { echo "scale=2; $1 / $SECS" | bc; }
met() { if [ "$(echo "$1" | bc -l)" = 1 ]; then echo yes; else echo no; fi; }
RATIO=$(echo "scale=3; $P8 / $P1" | bc)
table() {
    echo "| Measure | Result | Goal | Met |"
    echo "|---|---|---|---|"
    echo "| One meter alone, passes/s (the line's limit) | $(rate "$P1") | - | - |"
    echo "| 8 meters on one line, passes/s, against the limit | $(rate "$P8") = $RATIO × | ≥ 0.97 × | $(met "$RATIO >= 0.97") |"
    echo "| CPU per meter-pass (8 meters) | $(echo "scale=2; $C8 * 1000 / $P8" | bc) ms | - | - |"
    echo "| Logger memory after ${SECS} s (1 / 8 meters) | $R1 / $R8 kB | - | - |"
    echo "| 4 lines × 8 meters in one process, passes/s | $(rate "$PF") | - | - |"
    echo "| 4 lines × 8 meters, CPU per meter-pass | $(echo "scale=2; $CF * 1000 / $PF" | bc) ms | - | - |"
    echo "| 4 lines × 8 meters, memory at $((SECS / 4)) s / $SECS s | $RQ / $RF kB | - | - |"
    if [ -n "${P99:-}" ]; then
        echo "| Publish latency, last reply to broker delivery (4 meters) | $LAT | ≤ 20 ms (p99) | $(met "$P99 <= 20") |"
    else
        echo "| Publish latency, last reply to broker delivery | $LAT | ≤ 20 ms (p99) | - |"
    fi
    if [ -s "$T/day.txt" ]; then
        GROW=$(d logger_day_growth_after_4h_kb | cut -d. -f1)
        echo "| A simulated day ($(d logger_day_hours | cut -d. -f1) h) of 4 lines × 8 meters, $(d logger_day_records | cut -d. -f1) records through files, InfluxDB (spool and batches, $(d logger_day_points_taken | cut -d. -f1) points taken) and the scrape's state | resident $(d logger_day_rss_1h_kb | cut -d. -f1) kB after 1 h, $(d logger_day_rss_4h_kb | cut -d. -f1) kB after 4 h, $(d logger_day_rss_end_kb | cut -d. -f1) kB at the end ($GROW kB over the last 20 h), peak $(d logger_day_peak_kb | cut -d. -f1) kB; $(d logger_day_cpu_us_per_record | cut -d. -f1) µs CPU a record; $(d logger_day_wall_s | cut -d. -f1) s to run | flat: ≤ 1024 kB growth after 4 h | $(met "$GROW <= 1024") |"
    else
        echo "| A simulated day of 4 lines × 8 meters | not measured (bench_logger_day failed) | flat | - |"
    fi
}
TABLE=$(table)
echo "$TABLE"
if [ -n "$DOCS" ] && grep -q '^<!-- logger table -->$' "$DOCS"; then
    MACHINE="$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'); $(date -u '+%Y-%m-%d %H:%M UTC')"
    TABLE="$TABLE" HEAD="Measured by \`scripts/bench-logger.sh\` (BENCH_SECONDS=$SECS, BENCH_HOURS=$HOURS) on $MACHINE:" awk '
        /^<!-- logger table -->$/ {print; print ENVIRON["HEAD"]; print ""; print ENVIRON["TABLE"]; skip = 1; next}
        /^<!-- end of logger table -->$/ {skip = 0}
        !skip {print}' "$DOCS" >"$T/docs" && cat "$T/docs" >"$DOCS"
fi
