#!/usr/bin/env bash
# Settings mode in a Japanese session: the font button, OK in the font chooser, OK in the
# settings dialog. The stored face, size and weight come back unchanged, although the chooser
# lists the faces by their Japanese names.
source "$(dirname "$0")/lib.sh"
BIN=$1
start_xvfb 1024x768
# Only the program runs in the Japanese locale; the tools keep the caller's. Without the
# locale generated the window titles that xdotool reads come out garbled.
locale -a | grep -qix 'ja_JP.utf-\?8' || fail "the locale ja_JP.UTF-8 is not generated (scripts/setup.sh does it)"
japanese=(env LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 LANGUAGE=)

conf="$XDG_CONFIG_HOME/Tolvani_Saver/ScreenSaver.conf"
mkdir -p "$(dirname "$conf")"
printf '[Config]\nbold=700\nfontname=ＭＳ　明朝\nfontsize=16\nitalic=2\n' >"$conf"

"${japanese[@]}" "$BIN" /c >"$E2E_TMP/app.log" 2>&1 &
pid=$!
E2E_PIDS+=($pid)
window=$(wait_window '『トルヴァニ』スクリーンセーバーの設定') ||
  fail "no settings window mapped: $(cat "$E2E_TMP/app.log")"

# A control's centre on the screen, from its place in the 223 x 150 dialog units of the template.
eval "$(xdotool getwindowgeometry --shell "$window")"
click_control() { # x y width height, in dialog units
  xdotool mousemove --window "$window" $((($1 + $3 / 2) * WIDTH / 223)) $((($2 + $4 / 2) * HEIGHT / 150)) click 1
}
chooser_open() { [ -n "$(xdotool search --onlyvisible --name '^フォント$' 2>/dev/null)" ]; }

click_control 95 49 54 18 # フォントの設定
chooser=$(wait_window 'フォント') || fail "the font button opened no chooser: $(cat "$E2E_TMP/app.log")"

# Without a window manager the pointer decides where keys go, and a key sent before the
# chooser takes input is lost: Return is sent again until the chooser has gone.
chooser_closed_on_return() {
  chooser_open || return 0
  xdotool mousemove --window "$chooser" 2 2 key Return 2>/dev/null || true
  wait_for 1 eval '! chooser_open'
}
wait_for 120 chooser_closed_on_return || true
chooser_open && fail "the chooser did not close on Return"

# OK by a click: Return would press the font button again, which has the focus now.
ok_ends_dialog() {
  click_control 162 18 50 16 2>/dev/null || true
  wait_exit $pid 1
}
wait_for 120 ok_ends_dialog || true
kill -0 $pid 2>/dev/null && fail "the settings dialog did not close on OK"
[ "$E2E_STATUS" -eq 0 ] || fail "the program ended with status $E2E_STATUS: $(cat "$E2E_TMP/app.log")"

expect() {
  grep -qx "$1=$2" "$conf" || fail "expected $1=$2 in $conf, found: $(grep "^$1=" "$conf" || echo nothing)"
}
expect fontname 'ＭＳ　明朝'
expect fontsize 16
expect bold 700
# italic=2 shows upright, so the chooser's OK (and only OK) stores 0.
expect italic 0
echo "font chooser: all checks passed"
