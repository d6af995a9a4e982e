#!/usr/bin/env bash
# What large letters cost: the saver with its default letters and with -fontsize 72, side by
# side, each in -root on an Xvfb of its own, so that whatever else the machine does weighs on
# both alike. Counting starts a second after the start and lasts the given time; each run adds
# the CPU seconds of the saver and of its X server. It prints min / median / max of each
# cost and of the ratio 72 : default of the same run. With BEFORE=path/to/an/older/tolvani
# the older build runs beside it the same way. A manual benchmark: not part of the tests.
#
#   bench/fontsize-cost.sh [path/to/tolvani] [seconds per run, default 30] [runs, default 5]
#   SIZE=3840x2160 bench/fontsize-cost.sh ...   (default 1920x1080)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
saver=${1:-$root/build/tolvani}
seconds=${2:-30}
runs=${3:-5}
size=${SIZE:-1920x1080}
for bin in "$saver" ${BEFORE:+"$BEFORE"}; do
  [ -x "$bin" ] || { echo "No saver at $bin: build it first (cmake --build build)." >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "No Xvfb: scripts/setup.sh installs it." >&2; exit 1; }

source "$(dirname "$0")/measure_lib.sh"
hz=$ticks_per_second

names=(after-default after-72)
commands=("$saver -root" "$saver -root -fontsize 72")
if [ -n "${BEFORE:-}" ]; then
  names+=(before-default before-72)
  commands+=("$BEFORE -root" "$BEFORE -root -fontsize 72")
fi
results=$tmp/results
: >"$results"
for run in $(seq "$runs"); do
  declare -A x_pid=() p_pid=() t0=()
  for name in "${names[@]}"; do
    start_xvfb "$name" "$size"
    x_pid[$name]=$xvfb_pid
  done
  for i in "${!names[@]}"; do
    name=${names[$i]}
    display=$(xvfb_display "$name") || exit 1
    home=$tmp/home-$name
    mkdir -p "$home/config" "$home/runtime"
    chmod 700 "$home/runtime"
    # shellcheck disable=SC2086
    env DISPLAY="$display" HOME="$home" \
      XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime" \
      ${commands[$i]} >"$tmp/$name.log" 2>&1 &
    p_pid[$name]=$!
    pids+=("$!")
  done
  sleep 1
  for name in "${names[@]}"; do
    t0[$name]=$(($(cpu_ticks "${p_pid[$name]}") + $(cpu_ticks "${x_pid[$name]}")))
  done
  sleep "$seconds"
  line=$run
  for name in "${names[@]}"; do
    line+=" $(($(cpu_ticks "${p_pid[$name]}") + $(cpu_ticks "${x_pid[$name]}") - t0[$name]))"
  done
  echo "$line" >>"$results"
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  pids=()
done

echo "CPU s per $seconds s, saver + its Xvfb, -root at $size, $runs runs side by side" \
  "(min / median / max):"
for i in "${!names[@]}"; do
  printf '  %-28s %s\n' "${names[$i]}" \
    "$(awk -v c=$((i + 2)) -v hz="$hz" '{ print $c / hz }' "$results" | spread " / ")"
done
for build in after ${BEFORE:+before}; do
  d=0
  for i in "${!names[@]}"; do [ "${names[$i]}" = "$build-default" ] && d=$((i + 2)); done
  printf '  %-28s %s\n' "$build: 72 : default" \
    "$(awk -v d="$d" '{ print ($d > 0 ? $(d + 1) / $d : 0) }' "$results" | spread " / ")"
done
echo "Target: 72 : default <= 3."
