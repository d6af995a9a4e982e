#!/usr/bin/env bash
# A million ticks of the show under AddressSanitizer and UndefinedBehaviorSanitizer: a random
# erase after every saying (emode 8, number 1) on a 160x120 render, with a user file of 200
# sayings. Passes when both runs end cleanly and the peak memory of the million ticks stays
# within a small margin of the peak after 100,000.
#   scripts/soak.sh [TICKS]      (default 1000000; the first run takes a tenth of them)
# About 20 minutes on one core; it builds build-asan first when that is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
ticks=${1:-1000000}
early=$((ticks / 10))

if [ ! -x build-asan/tolvani ]; then
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANI_SANITIZE=ON >/dev/null
  cmake --build build-asan -j"$(nproc)" --target tolvani
fi
source scripts/soak-fixture.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
soak_fixture "$work"

# Runs the render for $1 ticks; prints the peak resident size in kB seen before it ended.
render_peak() {
  local n=$1 pid peak=0 hwm
  build-asan/tolvani --render "$work/out.png" --ticks "$n" --size 160x120 --seed 7 \
    >"$work/out.log" 2>&1 &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$hwm" ] && peak=$hwm
    sleep 0.5
  done
  if ! wait "$pid"; then
    cat "$work/out.log" >&2
    echo "FAIL: the render of $n ticks ended with an error" >&2
    exit 1
  fi
  if grep -q 'Sanitizer\|runtime error' "$work/out.log"; then
    cat "$work/out.log" >&2
    echo "FAIL: the sanitizers reported an error after $n ticks" >&2
    exit 1
  fi
  echo "$peak"
}

start=$SECONDS
early_peak=$(render_peak "$early")
echo "soak: $early ticks, peak $early_peak kB ($((SECONDS - start)) s)"
start=$SECONDS
late_peak=$(render_peak "$ticks")
echo "soak: $ticks ticks, peak $late_peak kB ($((SECONDS - start)) s)"
# A leak of a few bytes a tick would add megabytes over the extra ticks.
margin=$((early_peak / 20 + 2048))
if [ "$late_peak" -gt $((early_peak + margin)) ]; then
  echo "FAIL: memory grew from $early_peak kB to $late_peak kB" >&2
  exit 1
fi
echo "soak: passed"
