#!/usr/bin/env bash
# The whole saver against the savers that Linux users already have, side by side: this saver
# in full screen (/s) and in the root window (-root, as XScreenSaver and xsecurelock run it),
# and XScreenSaver's phosphor and noseguy (-root), all four at once, each on its own Xvfb, at
# 1920x1080, 3840x2160 and 7680x4320. Every program runs under the same load as the others: whatever
# else the machine does weighs on all of them alike. Counting starts a second after the start
# (start-up is not counted) and lasts the given time; for each it adds the CPU seconds of the
# program and of its own X server. Several runs; it prints min / median / max of every ratio,
# and the peak memory of this saver at each size. A manual benchmark: not part of the tests.
#
#   bench/cpu-vs-peers.sh [path/to/tolvani] [seconds per run, default 30] [runs, default 3]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
saver=${1:-$root/build/tolvani}
seconds=${2:-30}
runs=${3:-3}
hacks=/usr/libexec/xscreensaver
# SIZES="3840x2160" measures one size only.
read -r -a sizes <<<"${SIZES:-1920x1080 3840x2160 7680x4320}"

if [ ! -x "$saver" ]; then
  echo "No saver at $saver: build it first (cmake --build build)." >&2
  exit 1
fi

# The peers come from Debian's packages; install them here when missing, so that the test
# command never pulls them in.
need=()
command -v Xvfb >/dev/null || need+=(xvfb)
if [ ! -x "$hacks/phosphor" ] || [ ! -x "$hacks/noseguy" ]; then
  need+=(xscreensaver-data xscreensaver-data-extra)
fi
if [ ${#need[@]} -gt 0 ]; then
  echo "Installing: ${need[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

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

names=(saver-s saver-root phosphor noseguy)
labels=("tolvani /s" "tolvani -root" "phosphor -root" "noseguy -root")
commands=("$saver /s" "$saver -root" "$hacks/phosphor -root" "$hacks/noseguy -root")
declare -A program_pid x_pid

# Starts every program on an X server of its own, all at once.
start_all() {
  local size=$1 i name fdfile home
  for i in "${!names[@]}"; do
    name=${names[$i]}
    fdfile="$tmp/display.$name"
    : >"$fdfile"
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$fdfile" \
      2>>"$tmp/xvfb.log" &
    x_pid[$name]=$!
    pids+=("$!")
  done
  for i in "${!names[@]}"; do
    name=${names[$i]}
    fdfile="$tmp/display.$name"
    for _ in $(seq 100); do
      [ -s "$fdfile" ] && break
      sleep 0.1
    done
    if [ ! -s "$fdfile" ]; then
      echo "Xvfb did not start; its log:" >&2
      cat "$tmp/xvfb.log" >&2
      exit 1
    fi
    home="$tmp/home-$name"
    rm -rf "$home"
    mkdir -p "$home/config" "$home/runtime"
    chmod 700 "$home/runtime"
    # A fresh home: default settings, no user sayings file.
    # shellcheck disable=SC2086  # the command line is split on purpose
    env DISPLAY=":$(tr -d '\n' <"$fdfile")" HOME="$home" XDG_CONFIG_HOME="$home/config" \
      XDG_RUNTIME_DIR="$home/runtime" ${commands[$i]} >"$tmp/$name.log" 2>&1 &
    program_pid[$name]=$!
    pids+=("$!")
  done
}

stop_all() {
  local name
  for name in "${names[@]}"; do kill "${program_pid[$name]}" "${x_pid[$name]}" 2>/dev/null || true; done
  for name in "${names[@]}"; do
    wait "${program_pid[$name]}" 2>/dev/null || true
    wait "${x_pid[$name]}" 2>/dev/null || true
  done
  pids=()
}

alive_or_fail() {
  if ! kill -0 "${program_pid[$1]}" 2>/dev/null; then
    echo "$1 ended early; its output:" >&2
    cat "$tmp/$1.log" >&2
    exit 1
  fi
}

# Lines "size run name program_s x_s total_s peak_kib" for every run.
results="$tmp/results"
: >"$results"
for size in "${sizes[@]}"; do
  for run in $(seq "$runs"); do
    echo "Run $run of $runs at $size: all four programs for $seconds s ..." >&2
    start_all "$size"
    sleep 1
    declare -A p0 x0
    for name in "${names[@]}"; do
      alive_or_fail "$name"
      p0[$name]=$(cpu_ticks "${program_pid[$name]}")
      x0[$name]=$(cpu_ticks "${x_pid[$name]}")
    done
    sleep "$seconds"
    for name in "${names[@]}"; do
      alive_or_fail "$name"
      p=$(($(cpu_ticks "${program_pid[$name]}") - p0[$name]))
      x=$(($(cpu_ticks "${x_pid[$name]}") - x0[$name]))
      peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/${program_pid[$name]}/status")
      awk -v s="$size" -v r="$run" -v n="$name" -v p="$p" -v x="$x" -v hz="$ticks_per_second" \
        -v k="$peak" 'BEGIN { printf "%s %s %s %.2f %.2f %.2f %s\n", s, r, n, p / hz, x / hz,
          (p + x) / hz, k }' >>"$results"
    done
    stop_all
  done
done

# min / median / max of the numbers on standard input.
spread() {
  sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "- - -"; exit }
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.3f %.3f %.3f\n", v[1], m, v[NR] }'
}

echo
echo "Machine: $(nproc) CPUs, $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "CPU seconds (utime + stime) over $seconds s, program + its X server; $runs runs side by side"
for size in "${sizes[@]}"; do
  echo
  echo "$size: CPU s of program + X server (min median max)"
  for i in "${!names[@]}"; do
    printf '  %-16s %s\n' "${labels[$i]}" \
      "$(awk -v s="$size" -v n="${names[$i]}" '$1 == s && $3 == n { print $6 }' "$results" | spread)"
  done
  echo "$size: ratios of the same run (min median max)"
  for mine in saver-s saver-root; do
    for peer in phosphor noseguy; do
      label="tolvani ${mine#saver-} : $peer"
      label=${label/tolvani s/tolvani \/s}
      label=${label/tolvani root/tolvani -root}
      printf '  %-26s %s\n' "$label" "$(awk -v s="$size" -v a="$mine" -v b="$peer" '
        $1 == s && $3 == a { mine[$2] = $6 } $1 == s && $3 == b { peer[$2] = $6 }
        END { for (r in mine) if (peer[r] > 0) printf "%.4f\n", mine[r] / peer[r] }' "$results" |
        spread)"
    done
  done
  for mine in saver-s saver-root; do
    peak=$(awk -v s="$size" -v n="$mine" '$1 == s && $3 == n && $7 > m { m = $7 } END { print m }' \
      "$results")
    w=${size%x*}
    h=${size#*x}
    awk -v k="$peak" -v w="$w" -v h="$h" -v n="$mine" 'BEGIN {
      f = w * h * 4 / 1048576; b = 2 * f + 40; p = k / 1024
      printf "  peak memory of %s (VmHWM): %.1f MiB; two frames (%.1f MiB each) + 40 MiB = %.1f: %s\n",
        n, p, f, b, (p <= b ? "within" : "OVER") }'
  done
done
# How the saver's own cost grows with the screen: the median at each size against the first.
echo
echo "Growth with the screen: median CPU s of program + X server at each size : at ${sizes[0]}"
for mine in saver-s saver-root; do
  base=$(awk -v s="${sizes[0]}" -v n="$mine" '$1 == s && $3 == n { print $6 }' "$results" |
    spread | cut -d' ' -f2)
  for size in "${sizes[@]:1}"; do
    median=$(awk -v s="$size" -v n="$mine" '$1 == s && $3 == n { print $6 }' "$results" |
      spread | cut -d' ' -f2)
    awk -v a="$median" -v b="$base" -v n="$mine" -v s="$size" 'BEGIN {
      printf "  %-10s %-10s %s\n", n, s, (b > 0 ? sprintf("%.2f", a / b) : "-") }'
  done
done
echo
echo "Targets: tolvani (either mode) <= 0.35 x phosphor at every size; its cost at the largest"
echo "size <= 1.3 x its cost at the smallest."
