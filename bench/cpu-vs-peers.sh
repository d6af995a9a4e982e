#!/usr/bin/env bash
# The whole saver against the text savers that Linux users already have: this saver (/s,
# default settings, so writing and erasing both count), and XScreenSaver's phosphor and
# fontglide (-root), each in its own Xvfb at 1920x1080 for the same time. For each it adds
# the CPU seconds of the program and of its own X server. Then the saver's peak memory on a
# 3840x2160 screen. A manual benchmark: it is not part of the tests.
#
#   bench/cpu-vs-peers.sh [path/to/tolvani] [seconds per program, default 60]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
saver=${1:-$root/build/tolvani}
seconds=${2:-60}
memory_seconds=30
hacks=/usr/libexec/xscreensaver

if [ ! -x "$saver" ]; then
  echo "No saver at $saver: build it first (cmake --build build)." >&2
  exit 1
fi

# The peers come from Debian's packages; install them here when missing, so that the test
# command never pulls them in.
need=()
command -v Xvfb >/dev/null || need+=(xvfb)
if [ ! -x "$hacks/phosphor" ] || [ ! -x "$hacks/fontglide" ]; then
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

# utime + stime of a process, in seconds. The name field may hold spaces: cut after its ')'.
cpu_seconds() {
  sed 's/.*) //' "/proc/$1/stat" |
    awk -v hz="$ticks_per_second" '{ printf "%.2f", ($12 + $13) / hz }'
}

# Starts an X server of the given size; sets x_pid and x_display.
start_x() {
  local size=$1 fdfile="$tmp/display.$RANDOM"
  : >"$fdfile"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$fdfile" 2>>"$tmp/xvfb.log" &
  x_pid=$!
  pids+=("$x_pid")
  for _ in $(seq 100); do
    [ -s "$fdfile" ] && break
    sleep 0.1
  done
  if [ ! -s "$fdfile" ]; then
    echo "Xvfb did not start; its log:" >&2
    cat "$tmp/xvfb.log" >&2
    exit 1
  fi
  x_display=":$(tr -d '\n' <"$fdfile")"
}

# Runs a program on its own X server; sets program_pid, x_pid and x_display.
start_program() {
  local size=$1 name=$2
  shift 2
  start_x "$size"
  local home="$tmp/home-$name"
  mkdir -p "$home/config" "$home/runtime"
  chmod 700 "$home/runtime"
  # A fresh home: default settings, no user sayings file.
  env DISPLAY="$x_display" HOME="$home" XDG_CONFIG_HOME="$home/config" \
    XDG_RUNTIME_DIR="$home/runtime" "$@" >"$tmp/$name.log" 2>&1 &
  program_pid=$!
  pids+=("$program_pid")
}

stop() {
  kill "$program_pid" "$x_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  wait "$x_pid" 2>/dev/null || true
}

alive_or_fail() {
  if ! kill -0 "$program_pid" 2>/dev/null; then
    echo "$1 ended early; its output:" >&2
    cat "$tmp/$1.log" >&2
    exit 1
  fi
}

names=(tolvani phosphor fontglide)
labels=("tolvani /s" "phosphor -root" "fontglide -root")
commands=("$saver /s" "$hacks/phosphor -root" "$hacks/fontglide -root")
declare -A program_cpu x_cpu total_cpu

for i in "${!names[@]}"; do
  name=${names[$i]}
  echo "Running ${labels[$i]} for $seconds s ..." >&2
  # shellcheck disable=SC2086  # the command line is split on purpose
  start_program 1920x1080 "$name" ${commands[$i]}
  sleep "$seconds"
  alive_or_fail "$name"
  program_cpu[$name]=$(cpu_seconds "$program_pid")
  x_cpu[$name]=$(cpu_seconds "$x_pid")
  total_cpu[$name]=$(awk -v a="${program_cpu[$name]}" -v b="${x_cpu[$name]}" \
    'BEGIN { printf "%.2f", a + b }')
  stop
done

echo "Running tolvani /s at 3840x2160 for $memory_seconds s ..." >&2
start_program 3840x2160 tolvani-4k "$saver" /s
sleep "$memory_seconds"
alive_or_fail tolvani-4k
peak_kib=$(awk '/^VmHWM:/ { print $2 }' "/proc/$program_pid/status")
stop

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "-" }'; }
verdict() {
  awk -v v="$1" -v limit="$2" 'BEGIN { print (v != "-" && v <= limit) ? "met" : "NOT met" }'
}

echo
echo "Machine: $(nproc) CPUs, $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)"
echo "CPU seconds over $seconds s at 1920x1080 (utime + stime)"
printf '%-18s %10s %10s %10s %14s\n' "program" "program" "X server" "total" "tolvani : it"
for i in "${!names[@]}"; do
  name=${names[$i]}
  r="-"
  [ "$name" != tolvani ] && r=$(ratio "${total_cpu[tolvani]}" "${total_cpu[$name]}")
  printf '%-18s %10s %10s %10s %14s\n' "${labels[$i]}" "${program_cpu[$name]}" "${x_cpu[$name]}" \
    "${total_cpu[$name]}" "$r"
done
to_phosphor=$(ratio "${total_cpu[tolvani]}" "${total_cpu[phosphor]}")
to_fontglide=$(ratio "${total_cpu[tolvani]}" "${total_cpu[fontglide]}")
echo
echo "Target: tolvani total <= phosphor's (ratio <= 1): $to_phosphor, $(verdict "$to_phosphor" 1)"
echo "Target: tolvani total <= a tenth of fontglide's (ratio <= 0.1): $to_fontglide," \
  "$(verdict "$to_fontglide" 0.1)"

frame_mib=$(awk 'BEGIN { printf "%.1f", 3840 * 2160 * 4 / 1048576 }')
budget_mib=$(awk -v f="$frame_mib" 'BEGIN { printf "%.1f", 2 * f + 40 }')
peak_mib=$(awk -v k="$peak_kib" 'BEGIN { printf "%.1f", k / 1024 }')
echo "Peak memory of tolvani /s at 3840x2160 (VmHWM): $peak_mib MiB; budget two frames" \
  "($frame_mib MiB each) + 40 MiB = $budget_mib MiB: $(verdict "$peak_mib" "$budget_mib")"
