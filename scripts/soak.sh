#!/usr/bin/env bash
# A day of measuring in minutes: the acquisition tick and the full redraw
# against the simulated analyser on a manual clock, as fast as it goes.
# Reports the resident memory at the start, every simulated hour and at the
# end, and the slowest tick.
#
#   scripts/soak.sh [HOURS] [CHANNELS]      (defaults 24 and 4096)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
tolvane_install_packages
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target tolvane_soak
exec ./build/bench/tolvane_soak "${1:-24}" "${2:-4096}"
