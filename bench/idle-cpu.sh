#!/usr/bin/env bash
# What the idle watcher costs while it waits: tolvani --idle on its own Xvfb (the server's
# screen-saver timer far beyond the run, so that the wait never ends) with a private session
# bus, where it also serves org.freedesktop.ScreenSaver. After a second of start-up it counts,
# for the given time, the watcher's CPU time (user + system, from /proc) and its wake-ups
# (context switches), and prints them with its resident memory. A manual benchmark: not part
# of the tests.
#
#   bench/idle-cpu.sh [path/to/tolvani] [seconds, default 600]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
saver=${1:-$root/build/tolvani}
seconds=${2:-600}
[ -x "$saver" ] || {
  echo "No program at $saver: build it first (cmake --build build)." >&2
  exit 1
}

work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
pids+=($!)
dbus-daemon --session --nofork --print-address=3 3>"$work/bus" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && [ -s "$work/bus" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")" DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
xset s $((seconds + 3600))

"$saver" --idle &
watcher=$!
pids+=($watcher)
sleep 1

# utime + stime in clock ticks, and the context switches, of the watcher.
ticks() { awk '{ print $14 + $15 }' "/proc/$watcher/stat"; }
switches() {
  awk '/^(voluntary|nonvoluntary)_ctxt_switches/ { n += $2 } END { print n }' "/proc/$watcher/status"
}
hz=$(getconf CLK_TCK)
t0=$(ticks) s0=$(switches)
sleep "$seconds"
kill -0 "$watcher" 2>/dev/null || {
  echo "The watcher ended during the run." >&2
  exit 1
}
t1=$(ticks) s1=$(switches)
rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$watcher/status")
echo "idle watcher over $seconds s of waiting:"
echo "  CPU time:   $(((t1 - t0) * 1000 / hz)) ms (user + system, resolution $((1000 / hz)) ms)"
echo "  wake-ups:   $((s1 - s0)) context switches"
echo "  resident:   $rss KiB"
