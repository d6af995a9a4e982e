#!/usr/bin/env bash
# Sets up, builds and runs every test: the suite, the suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the fuzzers. Every stage runs even when an earlier one
# failed; the run ends with one line per stage and the time it took, a total, and a non-zero
# status on any failure.
set -uo pipefail
cd "$(dirname "$0")"
log=$(mktemp -d)
trap 'rm -rf "$log"' EXIT

stage_names=()
stage_results=()
total_passed=0
total_failed=0
stage_start=$SECONDS

# record NAME PASSED FAILED [NOTE]: one line of the summary, with the time since the last one.
record() {
  stage_names+=("$1")
  total_passed=$((total_passed + $2))
  total_failed=$((total_failed + $3))
  stage_results+=("$2 passed, $3 failed${4:+ ($4)} [$((SECONDS - stage_start)) s]")
  stage_start=$SECONDS
}

# A step that is not a test (set-up, a build) counts as one: it passed or it failed.
step() {
  local name=$1
  shift
  echo "=== $name"
  local status=0
  "$@" || status=$?
  if [ "$status" -eq 0 ]; then
    record "$name" 1 0
  else
    record "$name" 0 1 "status $status"
  fi
  return "$status"
}

# Runs ctest in folder $2, after sourcing $3 when given, and counts its tests from ctest's
# own summary line.
ctest_stage() {
  local name=$1 dir=$2 env=${3:-}
  echo "=== $name"
  (
    # shellcheck disable=SC1090
    [ -z "$env" ] || source "$env"
    cd "$dir" && ctest --output-on-failure -j"$(nproc)"
  ) 2>&1 | tee "$log/$name.log"
  local line failed total
  line=$(grep -E '[0-9]+ tests? failed out of [0-9]+' "$log/$name.log" | tail -n1)
  if [ -z "$line" ]; then
    record "$name" 0 1 "ctest did not run"
    return
  fi
  failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  total=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")
  # The names of the failed tests, from ctest's list after its summary.
  local names
  names=$(sed -n '/^The following tests FAILED:/,$ s/^[[:space:]]*[0-9]* - \([^ ]*\) .*/\1/p' \
    "$log/$name.log" | paste -sd ' ')
  record "$name" $((total - failed)) "$failed" "$names"
}

fuzz_stage() {
  echo "=== fuzzers"
  bash tests/fuzz/run.sh 20 2>&1 | tee "$log/fuzz.log"
  local status=${PIPESTATUS[0]} passed failed
  passed=$(grep -c '^fuzz: .*no finding$' "$log/fuzz.log")
  failed=$(grep -c '^FAIL: ' "$log/fuzz.log")
  if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then failed=1; fi
  record fuzzers "$passed" "$failed"
}

step "set-up (test packages)" bash scripts/setup.sh test
if step "build" bash -c 'cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
    cmake --build build -j"$(nproc)"'; then
  ctest_stage tests build
else
  record tests 0 1 "not run: the build failed"
fi
if step "sanitizer build" bash -c 'cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTOLVANI_SANITIZE=ON >/dev/null && cmake --build build-asan -j"$(nproc)"'; then
  ctest_stage "sanitizer tests" build-asan tests/sanitizers/env.sh
else
  record "sanitizer tests" 0 1 "not run: the build failed"
fi
fuzz_stage

echo
echo "=== summary"
for i in "${!stage_names[@]}"; do
  printf '%-24s %s\n' "${stage_names[$i]}:" "${stage_results[$i]}"
done
echo "total: $total_passed passed, $total_failed failed [$SECONDS s]"
[ "$total_failed" -eq 0 ]
