# Shared by the side-by-side benchmarks: a scratch folder and the processes to end with the
# run, the CPU time of a process, and min / median / max of a list. Source it.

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

# spread [SEPARATOR]: min / median / max of the numbers on standard input, separated by
# SEPARATOR (a space unless given).
spread() {
  sort -g | awk -v sep="${1:- }" '{ v[NR] = $1 } END {
    if (NR == 0) { print "-" sep "-" sep "-"; exit }
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.3f%s%.3f%s%.3f\n", v[1], sep, m, sep, v[NR] }'
}
