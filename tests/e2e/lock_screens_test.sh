#!/usr/bin/env bash
# The lock (lock_lib.sh) covers every X screen and every part of the root, also as RandR
# changes it.
source "$(dirname "$0")/lock_lib.sh" "$@"

# With a second X screen.
start_lock_display 1024x768 -screen 1 640x480x24

# White pixels (of the root's pattern) in a region of X screen $1 (0 or 1): w h x y.
white_in() {
  local screen=$1
  shift
  DISPLAY=${DISPLAY%.*}.$screen region_pixels "$@" | awk '$3 == 255 && $4 == 255 && $5 == 255' | wc -l
}
no_white_in() { [ "$(white_in "$@")" -eq 0 ]; }

# The second X screen is covered too, and with RandR monitors that leave part of the screen
# out, then a monitor added there while locked, the whole screen stays covered. (Xvfb cannot
# grow past its first size, so the screen itself is not enlarged here; the saver covers the
# whole root window and follows its size.)
xrandr --setmonitor VIRT-L 512/135x768/203+0+0 screen >/dev/null
start_saver "$E2E_TMP/pam"
wait_locked
wait_for 30 no_white_in 1 640 480 0 0 || fail "the second X screen is not covered"
[ "$(white_in 0 400 600 600 100)" -eq 0 ] || fail "the part of the screen outside every monitor shows"
xrandr --setmonitor VIRT-R 512/135x768/203+512+0 none >/dev/null
wait_for 10 no_white_in 0 400 600 600 100 || fail "the monitor RandR added is not covered"
kill -0 $SAVER 2>/dev/null || fail "the saver ended when a monitor came: $(cat "$E2E_TMP/saver.err")"
kill -TERM $SAVER
wait_exit $SAVER || fail "SIGTERM did not end the saver"
xrandr --delmonitor VIRT-L >/dev/null
xrandr --delmonitor VIRT-R >/dev/null

echo "lock screens: all checks passed"
