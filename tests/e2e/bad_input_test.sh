#!/usr/bin/env bash
# The real program on bad input: hand-edited settings out of range or of the wrong type, a
# sayings path that is no readable file, odd bytes in the sayings file and extreme screen
# sizes. The render mode must write its picture each time within seconds, and the saver
# window must keep running and still end on a key.
# Scenarios: settings sayings sizes saver screens
source "$(dirname "$0")/lib.sh"
BIN=$1
PROBE=$3
conf="$XDG_CONFIG_HOME/Tolvani_Saver/ScreenSaver.conf"
mkdir -p "$(dirname "$conf")"

# render NAME SIZE [CONFIG LINES...]: a render of 300 ticks with those settings alone.
render() {
  local name=$1 size=$2
  shift 2
  { echo '[Config]'; printf '%s\n' "$@"; } >"$conf"
  local out="$E2E_TMP/$name.png"
  set +e
  DISPLAY='' timeout 240 "$BIN" --render "$out" --ticks 300 --size "$size" --seed 5 \
    >"$E2E_TMP/render.log" 2>&1
  local status=$?
  set -e
  [ $status -eq 0 ] || fail "render '$name' ended with $status: $(tail -n 5 "$E2E_TMP/render.log")"
  [ "$("$PROBE" "$out" size)" = "$size" ] || fail "render '$name' wrote no ${size} picture"
}

if scenario settings; then
  face300=$(printf 'F%.0s' $(seq 1 300))
  for setting in speed=abc speed=0 speed=-5 speed=99999999999 \
    number=0 number=-3 number=abc number=2147483647 \
    fontsize=0 fontsize=-12 fontsize=1000 fontsize=2147483647 fontsize=-2147483648 fontsize=x \
    bold=-1 bold=99999 italic=2 italic=-7 relief=-1 serious=abc original=5 \
    emode=9 emode=-1 emode=99999999999 "fontname=$face300" fontname= ref=; do
    render "${setting:0:20}" 160x120 "$setting" number=2
  done
  echo "bad settings: every render ended cleanly ($SECONDS s)"
fi

# A FIFO nobody writes to, as the sayings file.
mkfifo "$E2E_TMP/fifo"

if scenario sayings; then
  # Paths that are no readable file read as missing: no blocking on the FIFO, no endless read
  # of the device.
  mkdir "$E2E_TMP/folder"
  printf 'a\r\nb\r\n' >"$E2E_TMP/unreadable"
  chmod 000 "$E2E_TMP/unreadable"
  for ref in "$E2E_TMP/folder" "$E2E_TMP/fifo" /dev/zero /dev/urandom "$E2E_TMP/unreadable" \
    "$E2E_TMP/missing.txt"; do
    render "ref-$(basename "$ref")" 160x120 "ref=$ref" original=1
  done
  [ ! -e "$E2E_TMP/missing.txt" ] || fail "the saver created the missing sayings file"
  [ -p "$E2E_TMP/fifo" ] || fail "the FIFO was replaced"
  echo "odd sayings paths: every render ended cleanly ($SECONDS s)"

  # Odd bytes in the user's sayings, shown alone (original mode): NUL, bytes without a
  # character, an invalid pair, a lone lead byte at the end; then 10,000 pairs.
  printf 'A\0B\x80\xa0\xfd\xfe\xff\x82\xff\r\nP\0Q\x82\r\n\x82\xa0\x82\r\n\x82\r\n' >"$E2E_TMP/odd.txt"
  render odd-bytes 320x240 "ref=$E2E_TMP/odd.txt" original=1 number=3
  awk 'BEGIN { for (i = 0; i < 10000; i++) printf "t%d\r\np%d\r\n", i, i }' >"$E2E_TMP/many.txt"
  render many-pairs 320x240 "ref=$E2E_TMP/many.txt" original=1
  echo "odd sayings bytes: every render ended cleanly ($SECONDS s)"
fi

if scenario sizes; then
  # Every transition on these sizes is in the unit tests; here the program as a whole, with a
  # random transition after every saying.
  for size in 1x1 4000x30 1x240 320x1; do
    render "size-$size" "$size" emode=8 number=1 fontsize=72
  done
  echo "extreme sizes: every render ended cleanly ($SECONDS s)"
fi

# /s maps its window, keeps running, and a key ends it with status 0; $1 names the case.
saver_runs_and_ends_on_a_key() {
  "$BIN" /s 2>"$E2E_TMP/saver.log" &
  local pid=$!
  E2E_PIDS+=($pid)
  wait_window ' ' >/dev/null || fail "$1: no saver window: $(tail -n 20 "$E2E_TMP/saver.log")"
  settle 1
  kill -0 $pid 2>/dev/null || fail "$1: the saver ended by itself"
  input_until_exit $pid 60 key a || fail "$1: a key did not end the saver"
  [ "$E2E_STATUS" -eq 0 ] || fail "$1: the saver ended with $E2E_STATUS"
}

if scenario saver; then
  # The saver window with the worst of them: it runs and still ends on a key.
  start_xvfb 640x480
  for settings in "speed=0" "speed=-5" "number=0 speed=1" "number=-3 emode=9" \
    "fontsize=1000 speed=1" "fontsize=-2147483648 speed=1" "fontsize=0 emode=8 speed=1" \
    "ref=$E2E_TMP/fifo original=1 speed=1"; do
    # shellcheck disable=SC2086
    { echo '[Config]'; printf '%s\n' $settings; } >"$conf"
    saver_runs_and_ends_on_a_key "'$settings'"
  done
fi

if scenario screens; then
  # The saver window on the smallest and the flattest screen, at the fastest speed.
  printf '[Config]\nspeed=1\nnumber=1\nemode=8\n' >"$conf"
  for size in 1x1 4000x30; do
    start_xvfb "$size"
    saver_runs_and_ends_on_a_key "$size"
  done
fi
echo "bad input: all checks passed"
