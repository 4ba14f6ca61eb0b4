#!/usr/bin/env bash
# Installs what is missing, builds, starts the simulated meter on a
# pseudo-terminal and the setting tool with port 3 pointing at it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
dir=$(mktemp -d)
link="$dir/kv4870-meter"
build/tools/meter-sim/kv4870-meter-sim --link "$link" >"$dir/sim.log" 2>&1 &
sim=$!
trap 'kill $sim 2>/dev/null || true; rm -rf "$dir"' EXIT
# A slow machine may take a while to start it.
for _ in $(seq 600); do [ -e "$link" ] && break; sleep 0.1; done
[ -e "$link" ] || { echo "the simulated meter did not start:"; cat "$dir/sim.log"; exit 1; }
echo "Simulated meter on $link (address 15, 19200 8N1). Press \"On Line\" in the window."
KV4870_COM3="$link" build/src/kv4870-setting
