#!/usr/bin/env bash
# The preview inside a plain 152 x 112 window at 96 dpi: black, the label white at (19, 46)
# over its grey shadow 2 pixels right and down; a new font size shows at the next repaint;
# the run ends when the host window goes.
source "$(dirname "$0")/lib.sh"
BIN=$1
HOSTBIN=$2
start_xvfb 640x480 -wr

for args in "/p" "/p 0" "/p 123456789" "/p xyz"; do
  set +e
  # shellcheck disable=SC2086
  timeout 120 "$BIN" $args 2>/dev/null
  status=$?
  set -e
  [ $status -ne 0 ] && [ $status -ne 124 ] || fail "'$args' ended with $status"
done

start_host 152 112
"$BIN" /p "$HOST_ID" &
pid=$!
E2E_PIDS+=($pid)

# Leftmost, topmost, rightmost and bottom-most pixel of a colour class in a shot of the host:
# white counts from the given level (default 250, solid glyph pixels only).
extent() {
  case $1 in
    white) "$PICTURE_PROBE" "$2" box "grey+min:${3:-250}" ;;
    grey) "$PICTURE_PROBE" "$2" box 127,127,127 ;;
  esac
}

# The label and its shadow, once both are drawn.
drawn() {
  screen_shot "$E2E_TMP/p1.png" 152x112+10+10
  [ "$(extent white "$E2E_TMP/p1.png")" != none ] && [ "$(extent grey "$E2E_TMP/p1.png")" != none ]
}
wait_for 60 drawn || fail "no label or no shadow in the preview"
read -r wx0 wy0 wx1 wy1 <<<"$(extent white "$E2E_TMP/p1.png")"
read -r gx0 gy0 gx1 gy1 <<<"$(extent grey "$E2E_TMP/p1.png")"
[ "$wx0" != none ] && [ "$gx0" != none ] || fail "no label or no shadow in the preview"
# The text cell starts at (19, 46): the ink lies right of and below it, within the label's
# estimated width of 11 half-cells of 21 pixels and its height.
[ "$wx0" -ge 19 ] && [ "$wx0" -le 24 ] || fail "label starts at x $wx0"
[ "$wy0" -ge 46 ] && [ "$wy0" -le 60 ] || fail "label starts at y $wy0"
[ "$wx1" -le $((19 + 11 * 21 / 2)) ] || fail "label ends at x $wx1"
# The shadow is the same text 2 pixels right and down; its far edges show past the face.
[ "$gx1" -eq $((wx1 + 2)) ] || fail "shadow right edge $gx1, face $wx1"
[ "$gy1" -eq $((wy1 + 2)) ] || fail "shadow bottom edge $gy1, face $wy1"
corner=$("$PICTURE_PROBE" "$E2E_TMP/p1.png" pixel 1 1)
[ "$corner" = "0,0,0" ] || fail "background is $corner, not black"

# A new size is read at the next repaint.
mkdir -p "$XDG_CONFIG_HOME/Tolvani_Saver"
printf '[Config]\nfontsize=9\n' >"$XDG_CONFIG_HOME/Tolvani_Saver/ScreenSaver.conf"
host_command remap

smaller() {
  screen_shot "$E2E_TMP/p2.png" 152x112+10+10
  read -r sx0 sy0 sx1 sy1 <<<"$(extent white "$E2E_TMP/p2.png" 200)"
  [ "$sx0" != none ] && [ $((sx1 - sx0)) -lt $(((wx1 - wx0) * 2 / 3)) ]
}
wait_for 60 smaller || fail "the smaller size did not show (label $sx0..$sx1, was $wx0..$wx1)"

host_command destroy
wait_exit $pid || fail "the preview did not end with its host"
[ "$E2E_STATUS" -eq 0 ] || fail "the preview ended with $E2E_STATUS"
echo "preview: all checks passed"
