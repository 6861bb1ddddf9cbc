# Sourced by the benchmark scripts: a scratch folder $dir, the processes
# they start (their pids added to `started`) stopped and the folder removed
# on exit, and start_sim to serve the analyser with tolvane-sim on a
# pseudo-terminal at $dir/analyser.
dir=$(mktemp -d)
started=()
cleanup() {
    local p
    for p in "${started[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT

# start_sim PROGRAM [OPTIONS...]: starts it (its pid in $sim_pid) and waits
# up to five seconds for the link to appear.
start_sim() {
    rm -f "$dir/analyser"
    "$@" --link="$dir/analyser" >/dev/null &
    sim_pid=$!
    started+=("$sim_pid")
    for _ in $(seq 50); do [ -e "$dir/analyser" ] && break; sleep 0.1; done
}

# stop_sim: stops what start_sim started.
stop_sim() {
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
}
