#!/usr/bin/env bash
# Settings mode on a private X server: Return in the settings dialog is OK, which stores the
# ten values (speed only when the slider was moved, so not here).
source "$(dirname "$0")/lib.sh"
BIN=$1
start_xvfb 1024x768

"$BIN" /c >"$E2E_TMP/app.log" 2>&1 &
pid=$!
E2E_PIDS+=($pid)
window=$(wait_window '『トルヴァニ』スクリーンセーバーの設定') ||
  fail "no settings window mapped: $(cat "$E2E_TMP/app.log")"

# Without a window manager the pointer decides where keys go; put it over the dialog too.
xdotool mousemove --window "$window" 20 20
xdotool windowfocus --sync "$window" 2>/dev/null || true
input_until_exit $pid 60 key Return || fail "the dialog did not close on Return"
[ "$E2E_STATUS" -eq 0 ] || fail "the program ended with status $E2E_STATUS: $(cat "$E2E_TMP/app.log")"

conf="$XDG_CONFIG_HOME/Tolvani_Saver/ScreenSaver.conf"
[ -f "$conf" ] || fail "no settings file at $conf"
grep -q '^\[Config\]' "$conf" || fail "no Config section in $conf"
expect() {
  grep -qx "$1=$2" "$conf" || fail "expected $1=$2 in $conf, found: $(grep "^$1=" "$conf" || echo nothing)"
}
expect number 7
expect fontsize 12
expect fontname System
expect bold 400
expect italic 0
expect serious 0
expect original 0
expect relief 1
expect emode 0
grep -qx "ref=$HOME/tolvani.txt" "$conf" || fail "ref is not the default path: $(grep '^ref=' "$conf")"
if grep -q '^speed=' "$conf"; then fail "speed was written although the slider never moved"; fi
[ "$(grep -c '=' "$conf")" -eq 10 ] || fail "expected ten values in $conf: $(cat "$conf")"
echo "settings dialog: all checks passed"
