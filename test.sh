#!/usr/bin/env bash
# Builds Tolvane with its tests and runs every test.
# TOLVANE_SANITIZE=1 builds with AddressSanitizer and UBSan (in build-asan/),
# TOLVANE_TSAN=1 with ThreadSanitizer (in build-tsan/).
set -euo pipefail
cd "$(dirname "$0")"
. scripts/common.sh

tolvane_install_packages $TOLVANE_TEST_PACKAGES
dir=build
args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_BUILD_TESTS=ON)
if [ "${TOLVANE_TSAN:-0}" = "1" ]; then
    dir=build-tsan
    args+=(-DTOLVANE_TSAN=ON -DTOLVANE_BUILD_BENCH=OFF)
    export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/support/tsan.supp}
elif [ "${TOLVANE_SANITIZE:-0}" = "1" ]; then
    dir=build-asan
    args+=(-DTOLVANE_SANITIZE=ON)
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
fi
tolvane_build "$dir" "${args[@]}"
export QT_QPA_PLATFORM=offscreen
cd "$dir"
ctest --output-on-failure -j"$(nproc)" "$@"
