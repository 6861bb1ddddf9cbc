#!/usr/bin/env bash
# The share of one core the program uses while it measures: either through
# a pseudo-terminal, where tolvane-sim serves the analyser and the program is
# started with --port, or against its built-in simulated analyser
# (--simulate). The program runs on a virtual display, "OpenMCA" and "Start"
# are clicked, and its CPU time is read from /proc over the measuring period.
#
#   bench/cpu_share.sh [SECONDS] [tolvane-sim options...]
#   bench/cpu_share.sh [SECONDS] --simulate[=sample|background]
#   e.g. bench/cpu_share.sh 30 --latency=6, bench/cpu_share.sh 30 --simulate
# TOLVANE_CPU_SHARE_APP=path runs another build of the program (to compare).
#
# Needs a build in build/, xvfb-run and xdotool.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${TOLVANE_CPU_SHARE_INNER:-}" ]; then
    export TOLVANE_CPU_SHARE_INNER=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

seconds=${1:-30}
shift || true
. bench/support/scratch.sh

if [[ "${1:-}" == --simulate* ]]; then
    "${TOLVANE_CPU_SHARE_APP:-./build/src/tolvane}" "$1" 2>/dev/null &
    app_pid=$!
else
    start_sim ./build/src/tolvane-sim "$@"
    "${TOLVANE_CPU_SHARE_APP:-./build/src/tolvane}" --port "$dir/analyser" 2>/dev/null &
    app_pid=$!
fi
started+=("$app_pid")
window=$(xdotool search --sync --onlyvisible --name "Tolvane" | head -1)
xdotool windowmove "$window" 0 0
sleep 1
# "OpenMCA" and "Start" on the MCA tab, with the window at the top left.
xdotool mousemove 593 63 click 1
sleep 0.5
xdotool mousemove 581 92 click 1
sleep 2

# TOLVANE_CPU_SHARE_SHOT=FILE.png keeps a picture of the screen at the end,
# to see that the run was going on.
. bench/cpu_time.sh
[ -n "${TOLVANE_CPU_SHARE_SHOT:-}" ] && CPU_SHARE_AFTER='import -window root "$TOLVANE_CPU_SHARE_SHOT"'
cpu_share "$app_pid" "$seconds" tolvane
