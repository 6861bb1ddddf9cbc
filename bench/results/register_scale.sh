#!/usr/bin/env bash
# The register at 200,000 records on SQLite and on a throwaway PostgreSQL
# server: the benchmarks of bench/results/register_scale_bench.cpp, then
# `tolvane-cli results list --limit 50` and `results audit` as programs,
# with their wall time and their peak memory (maximum resident set).
#
#   bench/results/register_scale.sh [BUILD_DIR]     (default build/)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=$(mktemp -d /tmp/tolvane-scale-XXXXXX)
info=$work/cluster
trap 'bash "$root/tests/results/pg_cluster.sh" fixture-stop "$info"; rm -rf "$work"' EXIT
bash "$root/tests/results/pg_cluster.sh" fixture-start "$info"
host=$(cat "$info")

export TOLVANE_BENCH_REGISTERS=$work TOLVANE_BENCH_PG_HOST=$host QT_QPA_PLATFORM=offscreen
"$build/bench/tolvane_bench" --benchmark_filter='200k'

measure() {
    local name=$1
    shift
    /usr/bin/time -f "$name: %e s, %M KB peak memory" "$@" >/dev/null
}
for where in "$work/results-200k.sqlite" "postgresql:///tolvane_bench_200k?host=$host&user=tolvane"; do
    echo "== $where"
    measure "results list --limit 50" "$build/src/tolvane-cli" results list --limit 50 --results "$where"
    measure "results list --limit 50 --json" "$build/src/tolvane-cli" results list --limit 50 --json --results "$where"
    measure "results list (all, streamed)" "$build/src/tolvane-cli" results list --results "$where"
    measure "results audit" "$build/src/tolvane-cli" results audit --results "$where"
done
