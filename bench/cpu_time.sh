# Sourced by the share scripts: cpu_share PID SECONDS NAME prints the share
# of one core the process PID used over the next SECONDS, from its user and
# system time in /proc. CPU_SHARE_AFTER, when set, is run at the end of the
# period, before the figure is printed (a screenshot, say).
cpu_share() {
    local pid=$1 seconds=$2 name=$3 hz before after start end
    hz=$(getconf CLK_TCK)
    before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    start=$(date +%s.%N)
    sleep "$seconds"
    after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    end=$(date +%s.%N)
    [ -n "${CPU_SHARE_AFTER:-}" ] && eval "$CPU_SHARE_AFTER"
    awk -v t=$((after - before)) -v hz="$hz" -v s="$start" -v e="$end" -v name="$name" \
        'BEGIN { printf "%s used %.2f s of CPU in %.1f s: %.2f %% of one core\n", name, t / hz, e - s, 100 * t / hz / (e - s) }'
}
