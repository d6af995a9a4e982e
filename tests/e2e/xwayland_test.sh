#!/usr/bin/env bash
# The X11 form of the saver inside a Wayland desktop, through XWayland: the compositor never
# activates its override-redirect windows, so the saver must not wait for an activation to
# lose. It stays and covers both outputs until a key ends it.
source "$(dirname "$0")/lib.sh"
BIN=$1
PROBE=$3
source "$(dirname "$0")/sway_lib.sh"

saver_in_sway QT_QPA_PLATFORM=xcb /s
wait_covered
saver_ended && fail "the saver ended while covering"
key_until_end || saver_fail "a key did not end the saver"
[ "$SAVER_STATUS" -eq 0 ] || saver_fail "the saver ended with $SAVER_STATUS"
echo "xwayland: all checks passed"
