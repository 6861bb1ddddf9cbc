#!/usr/bin/env bash
# Builds Tolvane and starts it against the built-in simulated analyser.
# Arguments go to the program, e.g. ./run.sh --simulate=background
set -euo pipefail
cd "$(dirname "$0")"
. scripts/common.sh

tolvane_install_packages
tolvane_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_BUILD_TESTS=OFF -DTOLVANE_BUILD_BENCH=OFF
if [ "$#" -eq 0 ]; then
    set -- --simulate
fi
exec ./build/src/tolvane "$@"
