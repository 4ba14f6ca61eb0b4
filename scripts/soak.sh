#!/usr/bin/env bash
# Soak run: 10,000 requests of the tool against the simulated meter with 1 %
# faults of changing kinds; prints the figures and fails on a value that the
# meter never served or on memory growth. Extra arguments go to kv4870_soak
# (--requests N, --seed S, --probability P, --paced).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target kv4870_soak kv4870-meter-sim
QT_QPA_PLATFORM=offscreen build/bench/kv4870_soak --requests 10000 "$@"
