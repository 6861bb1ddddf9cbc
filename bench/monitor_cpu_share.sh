#!/usr/bin/env bash
# The share of one core a running monitoring station uses: tolvane-cli
# monitor against its built-in simulated analyser (or the options given),
# counting 600-second intervals, its CPU time read from /proc over the
# measuring period after a few seconds of start-up.
#
#   bench/monitor_cpu_share.sh [SECONDS] [monitor options...]
#   e.g. bench/monitor_cpu_share.sh 60
#        bench/monitor_cpu_share.sh 60 --port /tmp/analyser
#
# Needs a build in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
source=(--simulate)
[ $# -gt 0 ] && source=("$@")

. bench/support/scratch.sh

./build/src/tolvane-cli simulate --scene background --preset 3600 -o "$dir/bg.dat"
./build/src/tolvane-cli monitor "${source[@]}" --background "$dir/bg.dat" --interval 600 \
    --out "$dir/spectra" --limit Cs-137=50 --results "$dir/results.sqlite" --json \
    >"$dir/out" 2>"$dir/err" &
pid=$!
started+=("$pid")
sleep 3

. bench/cpu_time.sh
cpu_share "$pid" "$seconds" "tolvane-cli monitor"
