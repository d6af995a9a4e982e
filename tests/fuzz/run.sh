#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz with clang, replays every seed and regression
# case of tests/fuzz/corpus once, then fuzzes each target for a bounded time, all at once.
#   tests/fuzz/run.sh [SECONDS]     (default 20 a target)
# A crash, a leak, a time-out or a sanitizer finding fails the run and leaves the input that
# caused it; once fixed, the input goes into corpus/<target>/ as a regression case.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-20}
targets=(sayings_file_fuzzer settings_fuzzer saying_layout_fuzzer)

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DTOLVANI_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target tolvani_fuzzers
source tests/sanitizers/env.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work XDG_RUNTIME_DIR=$work/runtime
mkdir -m 0700 "$XDG_RUNTIME_DIR"
findings=build-fuzz/findings
mkdir -p "$findings"

status=0
pids=()
for t in "${targets[@]}"; do
  corpus=tests/fuzz/corpus/$t
  if ! build-fuzz/tests/fuzz/$t -runs=0 -artifact_prefix="$findings/$t-" "$corpus" \
    >"$work/$t.replay.log" 2>&1; then
    tail -n 40 "$work/$t.replay.log" >&2
    echo "FAIL: $t fails on its corpus" >&2
    status=1
  fi
  # New inputs go into a scratch copy: the corpus in the repository stays small.
  mkdir -p "$work/$t"
  cp "$corpus"/* "$work/$t/"
  build-fuzz/tests/fuzz/$t -max_total_time="$seconds" -runs=5000000 -timeout=10 \
    -max_len=2048 -print_final_stats=1 -artifact_prefix="$findings/$t-" \
    "$work/$t" >"$work/$t.log" 2>&1 &
  pids+=($!)
done
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz: $t: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/$t.log" |
      grep -o '[0-9]*$') inputs in ${seconds} s, no finding"
  else
    tail -n 60 "$work/$t.log" >&2
    echo "FAIL: $t found a fault; the input is in $findings/" >&2
    status=1
  fi
done
exit "$status"
