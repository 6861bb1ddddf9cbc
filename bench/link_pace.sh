#!/usr/bin/env bash
# The link's pace and its cost: the running window counting over
# tolvane-sim with the USB bridge's packets and latency timer, for each
# latency L and channel count given, REPEAT times each. Prints the new
# readings a second and the window process's share of one core (CPU time
# from getrusage over the period, not wall-clock load), one line a run.
#
#   bench/link_pace.sh [SECONDS] [REPEAT] [LATENCIES] [CHANNELS] [-- program options]
#   e.g. bench/link_pace.sh 20 3 "1 2 6 16" "2048 4096"
#        bench/link_pace.sh 20 1 6 2048 -- --cpu-share 1
# TOLVANE_PACE_APP=path and TOLVANE_PACE_SIM=path measure other builds (to
# compare before and after). TOLVANE_PACE_LINK=usb measures the libftdi
# path instead: the window lists the bridge itself and reaches the emulated
# FTDI chip (build/src/libtolvane_usb_sim.so in LD_PRELOAD), whose latency
# timer the program sets; the chip's own work is in the figures.
#
# Needs a build in build/ with the benchmarks (the default of ./test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
repeat=${2:-3}
latencies=${3:-"1 2 6 16"}
channel_counts=${4:-"2048 4096"}
shift $(( $# < 4 ? $# : 4 ))
[ "${1:-}" = "--" ] && shift
app=${TOLVANE_PACE_APP:-./build/bench/tolvane_link_pace}
sim=${TOLVANE_PACE_SIM:-./build/src/tolvane-sim}
usb_sim=${TOLVANE_PACE_USB_SIM:-./build/src/libtolvane_usb_sim.so}
. bench/support/scratch.sh

for ((r = 1; r <= repeat; ++r)); do
    for latency in $latencies; do
        for channels in $channel_counts; do
            if [ "${TOLVANE_PACE_LINK:-}" = usb ]; then
                echo -n "latency ${latency} ms over libftdi, run $r, "
                LD_PRELOAD="$(realpath "$usb_sim")" QT_QPA_PLATFORM=offscreen "$app" --port usb \
                    --channels "$channels" --seconds "$seconds" --latency-timer "$latency" "$@" 2>/dev/null ||
                    echo "failed"
                continue
            fi
            start_sim "$sim" --latency="$latency"
            echo -n "latency ${latency} ms, run $r, "
            QT_QPA_PLATFORM=offscreen "$app" --port "$dir/analyser" --channels "$channels" --seconds "$seconds" \
                "$@" 2>/dev/null || echo "failed"
            stop_sim
        done
    done
done
