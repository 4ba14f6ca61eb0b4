#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang++ into build-fuzz/ and runs
# each for the given seconds (default 60). Exits non-zero on any finding; the
# input that found it is left in build-fuzz/findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

# clang-14 compiles; libclang-rt-14-dev brings libFuzzer and the sanitizer runtimes.
scripts/install-deps.sh clang-14 libclang-rt-14-dev

cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build build-fuzz -j"$(nproc)"

# The targets are the ones fuzz/CMakeLists.txt builds.
mapfile -t targets < <(sed -n '/^set(KV_FUZZ_TARGETS/,/)/p' fuzz/CMakeLists.txt |
  tr -s ' ()' '\n' | grep '^fuzz_')
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# Every target runs at the same time, each for the whole time given; an input
# that runs over 10 s is a finding (a hang), not a wait of libFuzzer's 20 minutes.
pids=()
for t in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$t" "build-fuzz/findings/$t"
  # New inputs go into the build tree; the seeds in fuzz/corpus stay as they are.
  "build-fuzz/$t" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/findings/$t/" "build-fuzz/corpus/$t" "fuzz/corpus/$t" \
    >"build-fuzz/$t.log" 2>&1 &
  pids+=($!)
done
failed=()
total=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  log=build-fuzz/$t.log
  status=0
  wait "${pids[$i]}" || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  runs=${runs:-0}
  total=$((total + runs))
  if [ "$status" -ne 0 ]; then
    failed+=("$t")
    printf '%-18s %12s executions  FINDING (see %s)\n' "$t" "$runs" "$log"
    grep -m5 -E 'ERROR|runtime error|property failed' "$log" || true
  else
    printf '%-18s %12s executions  ok\n' "$t" "$runs"
  fi
done
printf '%-18s %12s executions, %s s per target\n' "all" "$total" "$seconds"
if [ ${#failed[@]} -gt 0 ]; then
  echo "findings in: ${failed[*]}"
  exit 1
fi
