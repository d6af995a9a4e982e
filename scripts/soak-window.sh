#!/usr/bin/env bash
# The manual long run of the saver window: /s under a private Xvfb at the fastest speed
# (1 ms), a random erase after every saying and a user file of 200 sayings. Reports the
# resident memory at the start and at the end, and whether the process survived; then ends
# it with a key, as a user would.
#   scripts/soak-window.sh [SECONDS] [BINARY]
# Defaults: 600 seconds; build-asan/tolvani when it exists (sanitizer findings end the run
# with an error), otherwise build/tolvani.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
bin=${2:-}
if [ -z "$bin" ]; then
  bin=build/tolvani
  [ -x build-asan/tolvani ] && bin=build-asan/tolvani
fi
source scripts/soak-fixture.sh

work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
soak_fixture "$work" speed=1

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
export DISPLAY=":$(head -n1 "$work/display")"

"$bin" /s >"$work/saver.log" 2>&1 &
saver=$!
pids+=($saver)

status_of() { awk -v k="$1:" '$1 == k {print $2}' "/proc/$saver/status"; }
cpu_seconds() { awk '{printf "%.1f", ($14 + $15) / 100}' "/proc/$saver/stat"; }

sleep 5
kill -0 "$saver" 2>/dev/null || { cat "$work/saver.log"; echo "FAIL: the saver did not start"; exit 1; }
start_rss=$(status_of VmRSS)
echo "soak-window: $bin, start: RSS $start_rss kB"
elapsed=5
while [ "$elapsed" -lt "$seconds" ]; do
  sleep 5
  elapsed=$((elapsed + 5))
  if ! kill -0 "$saver" 2>/dev/null; then
    cat "$work/saver.log"
    echo "FAIL: the saver ended by itself after about $elapsed s"
    exit 1
  fi
  # A curve rather than two points: caches that fill up level off, a leak does not.
  if [ $((elapsed % 60)) -eq 0 ]; then
    echo "soak-window: after $elapsed s: RSS $(status_of VmRSS) kB"
  fi
done
end_rss=$(status_of VmRSS)
echo "soak-window: after $elapsed s: RSS $end_rss kB, peak $(status_of VmHWM) kB," \
  "CPU $(cpu_seconds) s; the saver still runs"

xdotool key a
for _ in $(seq 1 100); do
  kill -0 "$saver" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$saver" 2>/dev/null; then
  echo "FAIL: a key did not end the saver"
  exit 1
fi
set +e
wait "$saver"
rc=$?
set -e
if [ "$rc" -ne 0 ] || grep -q 'Sanitizer\|runtime error' "$work/saver.log"; then
  cat "$work/saver.log"
  echo "FAIL: the saver ended with status $rc"
  exit 1
fi
echo "soak-window: a key ended the saver cleanly; RSS grew by $((end_rss - start_rss)) kB"
