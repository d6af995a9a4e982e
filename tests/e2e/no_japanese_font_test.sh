#!/usr/bin/env bash
# Without any font that has Japanese glyphs (a private fontconfig with Latin faces only): the
# saver says so on standard error, naming the packages to install, and still runs; the
# settings dialog says so in a message box first.
source "$(dirname "$0")/lib.sh"
BIN=$1
packages="fonts-ipafont-gothic fonts-ipafont-mincho"
mkdir -p "$E2E_TMP/fonts"
for font in /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf; do
  [ -f "$font" ] && cp "$font" "$E2E_TMP/fonts/"
done
cat >"$E2E_TMP/fonts.conf" <<EOT
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>$E2E_TMP/fonts</dir>
  <cachedir>$E2E_TMP/fontcache</cachedir>
</fontconfig>
EOT
export FONTCONFIG_FILE="$E2E_TMP/fonts.conf"
! fc-list :lang=ja | grep -q . || fail "the private font configuration has Japanese fonts"
start_xvfb 640x480

# The saver: the warning in the session's language, and the show all the same.
LC_ALL=C.UTF-8 "$BIN" /s 2>"$E2E_TMP/saver.err" &
pid=$!
E2E_PIDS+=($pid)
wait_window ' ' >/dev/null || fail "no saver window: $(cat "$E2E_TMP/saver.err")"
grep -qF "no Japanese font is installed: the text shows as empty boxes. To install one: sudo apt install $packages" \
  "$E2E_TMP/saver.err" || fail "no warning: $(cat "$E2E_TMP/saver.err")"
input_until_exit "$pid" 60 mousemove_relative 5 5 || fail "the saver did not end on a move"
[ "$E2E_STATUS" -eq 0 ] || fail "the saver ended with $E2E_STATUS"

# The settings: a message box under the application's title, then the dialog.
LC_ALL=ja_JP.UTF-8 "$BIN" /c 2>"$E2E_TMP/settings.err" &
pid=$!
E2E_PIDS+=($pid)
box=$(wait_window ScreenSaver) || fail "no message box: $(cat "$E2E_TMP/settings.err")"
grep -qF "日本語のフォントがありません。文字は四角で表示されます。入れるには: sudo apt install $packages" \
  "$E2E_TMP/settings.err" || fail "no warning in Japanese: $(cat "$E2E_TMP/settings.err")"
xdotool search --onlyvisible --name '『トルヴァニ』スクリーンセーバーの設定' >/dev/null 2>&1 &&
  fail "the dialog came before the message"
xdotool windowactivate --sync "$box" key Return 2>/dev/null || xdotool key Return
dialog=$(wait_window '『トルヴァニ』スクリーンセーバーの設定') || fail "no settings dialog after the message"
xdotool windowactivate --sync "$dialog" key Escape 2>/dev/null || xdotool key Escape
wait_exit "$pid" || fail "the settings dialog did not end"
[ "$E2E_STATUS" -eq 0 ] || fail "the settings ended with $E2E_STATUS"
echo "no Japanese font: all checks passed"
