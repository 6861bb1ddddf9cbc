#!/usr/bin/env bash
# Makes the pictures of docs/images/ from the real program under Xvfb, so
# they can be made again whenever the window changes:
#   window-run.png    the window during a run (tolvane-sim, sped up)
#   plot-report.png   the printed plot report ("Plot", written as a PDF)
#   results-chart.png the results list with its chart
#   results-chart-cli.png  `tolvane-cli results chart` of the same register
#
#   scripts/screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

tolvane_install_packages xvfb xdotool imagemagick poppler-utils
tolvane_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_BUILD_TESTS=OFF -DTOLVANE_BUILD_BENCH=OFF

out=$PWD/docs/images
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$out" "$work/home"
export HOME=$work/home
export DISPLAY=:97
Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
sleep 1

cli=build/src/tolvane-cli
results=$work/results.sqlite

# The window: a fixed size at the screen's corner; the points clicked are
# its controls' places.
start_window() {
    build/src/tolvane "$@" --results "$results" >"$work/window.log" 2>&1 &
    pids+=($!)
    window=$(xdotool search --sync --onlyvisible --name "Controll Program" | head -1)
    sleep 1
}
click() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-0.5}"; }
shoot() { import -window root -crop "$1" "$2"; }

# A run over a real terminal, the analyser's clock sixty times as fast.
build/src/tolvane-sim --speed=60 --seed=7 --link "$work/mca" >"$work/sim.log" 2>&1 &
pids+=($!)
sleep 1
start_window --port "$work/mca"
click 593 63 1      # OpenMCA
click 580 91 12     # Start, and a few minutes of the analyser's time
shoot 729x421+0+0 "$out/window-run.png"

# "Plot" on the "Print" tab; without a printer the page is a PDF in $HOME.
click 637 261       # the "Print" tab
click 690 354 3     # Plot
pdf=$(ls "$HOME"/tolvane-plot-*.pdf | head -1)
pdftoppm -png -r 90 -singlefile "$pdf" "$work/report"
cp "$work/report.png" "$out/plot-report.png"
kill "${pids[-1]}" 2>/dev/null || true

# A register of thirty screened samples, caesium from 5 to 50 Bq/Kg.
"$cli" simulate --scene background --preset 3600 --seed 1 -o "$work/bg.dat" >/dev/null
samples=()
for i in $(seq 1 30); do
    "$cli" simulate --scene sample --cs134 0 --cs137 $(( (i * 7) % 45 + 5 )) --preset 1800 --seed "$i" \
        -o "$work/s$i.dat" >/dev/null 2>&1
    samples+=("$work/s$i.dat")
done
"$cli" activity --background "$work/bg.dat" "${samples[@]}" --screening food-jp-general \
    --results "$results" >/dev/null
start_window --simulate
click 20 8          # "&File"
click 63 122 2      # "&Results..."
click 258 303       # "Lines of:"
click 242 326 1     # food-jp-general
shoot 900x680+0+0 "$out/results-chart.png"

echo "pictures in $out"
