#!/usr/bin/env bash
# Builds the fuzz targets in fuzz/ with clang, libFuzzer, AddressSanitizer
# and UBSan (in build-fuzz/) and runs each for SECONDS.
#
#   scripts/fuzz.sh SECONDS [TARGET...]     e.g. scripts/fuzz.sh 600 dat_file_fuzz
#
# The seeds in fuzz/corpus/<target>/ are only read; what libFuzzer adds goes
# to build-fuzz/corpus/<target>/, and a crashing input to
# build-fuzz/findings/<target>/. Copy a crashing input into the seed corpus
# once it is fixed, so the ordinary build's replay test keeps it fixed.
# FUZZ_RUNS=N stops each target after N executions instead.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

seconds=${1:?usage: scripts/fuzz.sh SECONDS [TARGET...]}
shift
tolvane_install_packages clang-14 libclang-rt-14-dev

if [ $# -eq 0 ]; then
    set -- $(for f in fuzz/*_fuzz.cpp; do basename "$f" .cpp; done)
fi
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTOLVANE_FUZZ=ON -DTOLVANE_BUILD_TESTS=OFF -DTOLVANE_BUILD_BENCH=OFF
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
cmake --build build-fuzz --target "$@"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/fuzz/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for target in "$@"; do
    name=${target%_fuzz}
    mkdir -p "build-fuzz/corpus/$name" "build-fuzz/findings/$name"
    limit=(-max_total_time="$seconds")
    [ -n "${FUZZ_RUNS:-}" ] && limit=(-runs="$FUZZ_RUNS")
    echo "== $target"
    set +e
    "build-fuzz/fuzz/$target" "${limit[@]}" -print_final_stats=1 \
        -artifact_prefix="build-fuzz/findings/$name/" \
        "build-fuzz/corpus/$name" "fuzz/corpus/$name" >"build-fuzz/$name.log" 2>&1
    result=$?
    set -e
    grep -E "^(#[0-9]+ +DONE|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY)" "build-fuzz/$name.log" || true
    if [ $result -ne 0 ]; then
        echo "$target: a finding, see build-fuzz/$name.log and build-fuzz/findings/$name/"
        status=1
    fi
done
exit $status
