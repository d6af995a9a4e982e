#!/usr/bin/env bash
# High-DPI screens: at Xft.dpi 192 the show, in its own window and on the root window, draws
# 12-point text 32 device pixels high and is not a 96-dpi picture stretched to twice its size,
# and the headless render at 192 dpi draws the same glyphs;
# at 120 dpi the preview fills its 152 x 112 pane exactly, the label where that dpi puts it.
# Scenarios: show root preview
source "$(dirname "$0")/lib.sh"
BIN=$1
HOSTBIN=$2
PROBE=$3
# The server runs with -noreset (lib.sh): the resources stay when xrdb, its last client, leaves.
start_xvfb 1280x720 -wr
source "$(dirname "$0")/sharp_text_lib.sh"

if scenario show; then
  echo 'Xft.dpi: 192' | xrdb -nocpp -merge
  write_squares_settings "$XDG_CONFIG_HOME"
  "$BIN" /s &
  pid=$!
  E2E_PIDS+=($pid)
  win=$(wait_window ' ') || fail "no saver window"
  eval "$(xdotool getwindowgeometry --shell "$win")"
  [ "$WIDTH" = 1280 ] && [ "$HEIGHT" = 720 ] || fail "saver window is ${WIDTH}x${HEIGHT}"
  wait_squares_settled screen_shot "$E2E_TMP/show.png"
  check_sharp_squares "$E2E_TMP/show.png" "/s"
  # The headless render at that dpi draws the same glyphs: the edge of the first square, along
  # a row through its middle. The face colour's brightest component ramps alike in every
  # colour scheme, so the colours drawn at random do not matter.
  "$BIN" --render "$E2E_TMP/render.png" --dpi 192 --size 1280x720 --ticks 40 --seed 1 >/dev/null ||
    fail "--render --dpi 192 failed"
  square_edge() {
    local top
    read -r top _ < <("$PROBE" "$1" bands 40 300) || return 1
    "$PROBE" "$1" edge $((top + 10)) 40
  }
  [ "$(square_edge "$E2E_TMP/render.png")" = "$(square_edge "$E2E_TMP/show.png")" ] ||
    fail "--render --dpi 192 draws other glyphs than the window: $(square_edge "$E2E_TMP/render.png") against $(square_edge "$E2E_TMP/show.png")"
  input_until_exit $pid 60 key a || fail "a key did not end the saver"
  [ "$E2E_STATUS" -eq 0 ] || fail "saver ended with $E2E_STATUS"
fi

if scenario root; then
  echo 'Xft.dpi: 192' | xrdb -nocpp -merge
  write_squares_settings "$XDG_CONFIG_HOME"
  "$BIN" -root &
  pid=$!
  E2E_PIDS+=($pid)
  wait_squares_settled screen_shot "$E2E_TMP/root.png"
  check_sharp_squares "$E2E_TMP/root.png" "-root"
  kill $pid
  wait_exit $pid || fail "-root did not end on SIGTERM"
fi

if scenario preview; then
  # The preview at 120 dpi: 16 points are 27 pixels; the white label's cell starts at (2, 43).
  echo 'Xft.dpi: 120' | xrdb -nocpp -merge
  rm -f "$XDG_CONFIG_HOME/Tolvani_Saver/ScreenSaver.conf"
  start_host 152 112
  "$BIN" /p "$HOST_ID" &
  pid=$!
  E2E_PIDS+=($pid)
  # Until the preview has painted its label over the host's white.
  painted() {
    screen_shot "$E2E_TMP/pane.png" 152x112+10+10
    box=$("$PROBE" "$E2E_TMP/pane.png" box 250)
    [ "$box" != none ] && [ "$("$PROBE" "$E2E_TMP/pane.png" pixel 75 5)" = "0,0,0" ]
  }
  wait_for 60 painted || fail "no label in the preview"
  read -r x0 y0 x1 y1 <<<"$box"
  child=$(xwininfo -tree -id "$HOST_ID" | awk '/^ +0x/ { print $(NF - 1); exit }')
  [ "${child%+*+*}" = 152x112 ] || fail "the preview's window is $child in a 152x112 pane"
  for corner in "0 0" "151 0" "0 111" "151 111"; do
    # shellcheck disable=SC2086
    [ "$("$PROBE" "$E2E_TMP/pane.png" pixel $corner)" = "0,0,0" ] || fail "pane corner $corner is not black"
  done
  [ "$x0" -ge 2 ] && [ "$x0" -le 7 ] || fail "label starts at x $x0, not right of 2"
  [ "$y0" -ge 43 ] && [ "$y0" -le 57 ] || fail "label starts at y $y0, not below 43"
  [ "$y1" -le $((43 + 27)) ] || fail "label ends at y $y1, below its 27-pixel cell"
  host_command destroy
  wait_exit $pid || fail "the preview did not end with its host"
fi
echo "high dpi: all checks passed"
