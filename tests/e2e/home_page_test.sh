#!/usr/bin/env bash
# The home-page button on X11 in a Japanese session, with an xdg-open that finds no browser
# (it exits 3): the address reaches xdg-open and the failure is told in a message box.
source "$(dirname "$0")/lib.sh"
BIN=$1
start_xvfb 1024x768
locale -a | grep -qix 'ja_JP.utf-\?8' || fail "the locale ja_JP.UTF-8 is not generated (scripts/setup.sh does it)"

mkdir -p "$E2E_TMP/bin"
printf '#!/bin/sh\necho "$1" >"%s"\nexit 3\n' "$E2E_TMP/opened" >"$E2E_TMP/bin/xdg-open"
chmod +x "$E2E_TMP/bin/xdg-open"

env PATH="$E2E_TMP/bin:$PATH" LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 LANGUAGE= "$BIN" /c >"$E2E_TMP/app.log" 2>&1 &
pid=$!
E2E_PIDS+=($pid)
window=$(wait_window '『トルヴァニ』スクリーンセーバーの設定') ||
  fail "no settings window mapped: $(cat "$E2E_TMP/app.log")"

# 作者のページ, from its place in the 223 x 150 dialog units of the template.
eval "$(xdotool getwindowgeometry --shell "$window")"
# Clicked again until the box shows: a click before the dialog takes input is lost, and once
# the box is up it is modal, so a second one cannot open.
click_home_page() {
  xdotool mousemove --window "$window" $(((162 + 25) * WIDTH / 223)) $(((118 + 8) * HEIGHT / 150)) click 1
  wait_window 'ScreenSaver' 2 >/dev/null
}
wait_for 60 click_home_page || fail "no message box after xdg-open failed: $(cat "$E2E_TMP/app.log")"
grep -q '^https\?://' "$E2E_TMP/opened" || fail "xdg-open was not given the address: $(cat "$E2E_TMP/opened" 2>&1)"
kill -0 $pid 2>/dev/null || fail "the program ended"
echo "home page: all checks passed"
