#!/usr/bin/env bash
# The real saver under its own X server: full-screen and black above the white root, ended by
# a one-pixel mouse move from where the pointer stood when it came up, or by a key; /S ends
# at once.
source "$(dirname "$0")/lib.sh"
BIN=$1
start_xvfb 1024x768 -wr

# An upper-case switch matches nothing: the run ends at once and shows nothing.
"$BIN" /S &
pid=$!
wait_exit $pid || fail "/S did not end"
[ "$E2E_STATUS" -eq 0 ] || fail "/S ended with $E2E_STATUS"

xdotool mousemove 300 300
"$BIN" /s &
pid=$!
E2E_PIDS+=($pid)
win=$(wait_window ' ') || fail "no saver window"
eval "$(xdotool getwindowgeometry --shell "$win")"
[ "$WIDTH" = 1024 ] && [ "$HEIGHT" = 768 ] && [ "$X" = 0 ] && [ "$Y" = 0 ] ||
  fail "saver window is ${WIDTH}x${HEIGHT}+${X}+${Y}"
corners_black() {
  [ "$(screen_pixel 5 5)" = "0,0,0" ] && [ "$(screen_pixel 1018 762)" = "0,0,0" ]
}
wait_for 60 corners_black || fail "the screen's corners are not black"

# A window mapped later does not show above the saver.
xclock -geometry 200x200+50+50 -name tolvani-later 2>/dev/null &
E2E_PIDS+=($!)
# Mapped, then given a moment in which the saver could fail to stay above it.
wait_for 60 eval 'xdotool search --onlyvisible --classname "^tolvani-later$" >/dev/null 2>&1' ||
  fail "the later window did not map"
settle 1
[ "$(screen_pixel 150 150)" = "0,0,0" ] || fail "a later window shows above the saver"

kill -0 $pid 2>/dev/null || fail "the saver ended before any input"
xdotool mousemove_relative 1 0
wait_exit $pid || fail "a one-pixel move did not end the saver"
[ "$E2E_STATUS" -eq 0 ] || fail "saver ended with $E2E_STATUS after the move"

"$BIN" &
pid=$!
E2E_PIDS+=($pid)
wait_window ' ' >/dev/null || fail "no saver window without arguments"
input_until_exit $pid 60 key a || fail "a key did not end the saver"
[ "$E2E_STATUS" -eq 0 ] || fail "saver ended with $E2E_STATUS after a key"
echo "saver window: all checks passed"
