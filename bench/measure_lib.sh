# Shared by the side-by-side benchmarks: a scratch folder and the processes to end with the
# run, the CPU time of a process, min / median / max of a list, and X servers of their own.
# Source it.

tmp=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

ticks_per_second=$(getconf CLK_TCK)

# utime + stime of a process, in clock ticks. The name field may hold spaces: cut after ')'.
cpu_ticks() { sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }

# The CPU time of every thread of a process (user and kernel), in nanoseconds, as the scheduler
# counts it: utime and stime tick in hundredths of a second, a twentieth of what this saver
# costs in a run. A thread that ended before the count is not in it.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ n += $1 } END { printf "%.0f\n", n }'; }

# spread [SEPARATOR]: min / median / max of the numbers on standard input, separated by
# SEPARATOR (a space unless given).
spread() {
  sort -g | awk -v sep="${1:- }" '{ v[NR] = $1 } END {
    if (NR == 0) { print "-" sep "-" sep "-"; exit }
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.3f%s%.3f%s%.3f\n", v[1], sep, m, sep, v[NR] }'
}

# start_xvfb NAME SIZE: an Xvfb of its own at SIZE (WxH, depth 24), ended with the run; its
# pid in xvfb_pid. Start several before waiting for any, so that they come up together.
start_xvfb() {
  : >"$tmp/display.$1"
  Xvfb -displayfd 3 -screen 0 "${2}x24" -nolisten tcp -noreset 3>"$tmp/display.$1" \
    2>>"$tmp/xvfb.log" &
  xvfb_pid=$!
  pids+=("$!")
}

# xvfb_display NAME: the DISPLAY (":N") of the Xvfb started as NAME, once it has said it is
# up (at most 10 s); fails with the servers' log otherwise.
xvfb_display() {
  local file="$tmp/display.$1"
  for _ in $(seq 100); do
    [ -s "$file" ] && break
    sleep 0.1
  done
  if [ ! -s "$file" ]; then
    echo "Xvfb did not start; its log:" >&2
    cat "$tmp/xvfb.log" >&2
    return 1
  fi
  echo ":$(tr -d '\n' <"$file")"
}
