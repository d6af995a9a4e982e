#!/usr/bin/env bash
# With two screens the show runs on the primary one and a black window covers the other;
# input on the other screen is input to the saver.
source "$(dirname "$0")/lib.sh"
BIN=$1
start_xvfb 1600x600 -wr
xrandr --setmonitor VIRT-L 800/211x600/158+0+0 screen >/dev/null
xrandr --setmonitor VIRT-R 800/211x600/158+800+0 none >/dev/null

xdotool mousemove 1200 300
"$BIN" /s &
pid=$!
E2E_PIDS+=($pid)
wait_window ' ' >/dev/null || fail "no saver window"
white_pixels() { region_count 1600 600 0 0 255,255,255; }
wait_for 60 eval '[ "$(white_pixels)" -eq 0 ]' || fail "$(white_pixels) pixels of the white root still show"

kill -0 $pid 2>/dev/null || fail "the saver ended before any input"
xdotool mousemove 1201 300
wait_exit $pid || fail "a move on the second screen did not end the saver"
[ "$E2E_STATUS" -eq 0 ] || fail "status $E2E_STATUS"
echo "two screens: all checks passed"
