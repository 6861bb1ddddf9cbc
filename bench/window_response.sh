#!/usr/bin/env bash
# How quickly the window answers during a run over a modelled USB link:
# tolvane-sim serves the analyser on a pseudo-terminal with the bridge's
# packets and latency timer, the window counts on it, and an event posted to
# the window's thread every 10 ms measures the wait any click would have.
# Prints the delay's median, 99th percentile and maximum, the new readings
# per second, and the process's share of one core. With CLICKS and STOPS,
# then click-to-effect: that many pointer clicks into the plot, each timed
# until the cursor's channel shows, and that many "Stop"s, each timed until
# the stopped run shows.
#
#   bench/window_response.sh [LATENCY_MS] [CHANNELS] [SECONDS] [CLICKS] [STOPS]
#   e.g. bench/window_response.sh 16 4096 30
#        bench/window_response.sh 16 2048 10 60 10
# TOLVANE_RESPONSE_APP=path measures another build of the harness.
#
# Needs a build in build/ with the benchmarks (the default of ./test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
latency=${1:-16}
channels=${2:-2048}
seconds=${3:-30}
clicks=${4:-0}
stops=${5:-0}
. bench/support/scratch.sh
start_sim ./build/src/tolvane-sim --latency="$latency"

echo -n "latency ${latency} ms, "
QT_QPA_PLATFORM=offscreen "${TOLVANE_RESPONSE_APP:-./build/bench/tolvane_window_response}" \
    --port "$dir/analyser" --channels "$channels" --seconds "$seconds" \
    --clicks "$clicks" --stops "$stops" 2>/dev/null
