#!/usr/bin/env bash
# The render mode needs no display, writes a PNG of the show, and refuses bad arguments.
source "$(dirname "$0")/lib.sh"
BIN=$1
PROBE=$3
unset DISPLAY

out="$E2E_TMP/show.png"
"$BIN" --render "$out" --ticks 60 --size 320x240 --dpi 96 --seed 3 >"$E2E_TMP/out.txt" ||
  fail "render failed: $(cat "$E2E_TMP/out.txt")"
[ "$("$PROBE" "$out" size)" = 320x240 ] || fail "wrong picture size"
grep -q "$out" "$E2E_TMP/out.txt" || fail "render did not say where the picture went"
# Something was written: the picture is not all black.
[ "$("$PROBE" "$out" count not:0,0,0)" -gt 0 ] || fail "the picture is black after 60 ticks"

# The same seed gives the same picture.
"$BIN" --render "$E2E_TMP/again.png" --ticks 60 --size 320x240 --seed 3 >/dev/null
[ "$("$PROBE" "$out" diff "$E2E_TMP/again.png")" = 0 ] || fail "same seed, other picture"

for args in "--render" "--render $out --ticks 0" "--render $out --size 10" \
            "--render $out --bogus 1" "--render /nonexistent/dir/x.png --ticks 1"; do
  set +e
  # shellcheck disable=SC2086
  "$BIN" $args >/dev/null 2>"$E2E_TMP/err.txt"
  status=$?
  set -e
  [ $status -ne 0 ] || fail "'$args' ended with status 0"
  [ -s "$E2E_TMP/err.txt" ] || fail "'$args' gave no message"
done

# Outputs that cannot hold the picture fail with a message and a status other than 0: a device,
# a FIFO nobody reads (refused at once; the guard only stops a regression from hanging the
# suite), and a write cut short by a file-size limit, with the signal for it ignored so that
# the write itself fails.
fifo="$E2E_TMP/fifo.png"
mkfifo "$fifo"
small="$E2E_TMP/limited.png"
for target in /dev/full "$fifo" "$small"; do
  set +e
  if [ "$target" = "$small" ]; then
    (trap '' XFSZ; ulimit -f 1; exec "$BIN" --render "$target" --ticks 60 --size 320x240 --seed 3) \
      >/dev/null 2>"$E2E_TMP/err.txt"
  else
    timeout 60 "$BIN" --render "$target" --ticks 1 --size 32x24 >/dev/null 2>"$E2E_TMP/err.txt"
  fi
  status=$?
  set -e
  [ $status -ne 0 ] && [ $status -ne 124 ] || fail "--render $target ended with status $status"
  grep -qE "書き込めません|cannot write" "$E2E_TMP/err.txt" || fail "--render $target gave no message"
done
[ -p "$fifo" ] || fail "the FIFO was replaced"
[ ! -e "$small" ] || fail "a cut-short picture was left behind"

# The report on standard output is checked too.
set +e
"$BIN" --render "$E2E_TMP/full.png" --ticks 1 --size 32x24 >/dev/full 2>"$E2E_TMP/err.txt"
status=$?
set -e
[ $status -ne 0 ] || fail "--render with a full standard output ended with status 0"

# Without a display the saver says so instead of aborting.
set +e
"$BIN" /s 2>"$E2E_TMP/err.txt"
status=$?
set -e
[ $status -eq 1 ] || fail "/s without a display ended with $status"
grep -q -- "--render" "$E2E_TMP/err.txt" || fail "/s without a display gave no hint"
echo "render mode: all checks passed"
