#!/usr/bin/env bash
# --help and --version answer without a display; the version information is in the file; the
# options of XScreenSaver's panel take effect in a daemon's window for that run only, and an
# unknown one ends the run with status 2.
source "$(dirname "$0")/lib.sh"
BIN=$1
HOSTBIN=$2
unset DISPLAY

for arg in --help -h; do
  set +e
  LC_ALL=ja_JP.UTF-8 "$BIN" $arg >"$E2E_TMP/out" 2>"$E2E_TMP/err"
  status=$?
  set -e
  [ $status -eq 0 ] || fail "$arg ended with $status"
  [ ! -s "$E2E_TMP/err" ] || fail "$arg wrote to standard error: $(cat "$E2E_TMP/err")"
  for want in "tolvani /s" "tolvani /c" "tolvani /p ID" "tolvani /a" "tolvani -root [-window-id ID]" \
    "tolvani --render FILE.png" "--version" "-speed N" "-number N" "-fontsize N" "-transition T" \
    "-no-relief" "終了ステータス:" "  3  "; do
    grep -qF -- "$want" "$E2E_TMP/out" || fail "$arg: no '$want' in the usage"
  done
done

[ "$("$BIN" --version | head -n1)" = "トルヴァニスクリーンセーバー Version 2.36 (2.3.6.0)" ] ||
  fail "--version says: $("$BIN" --version | head -n1)"
# The version information, read from the file without running it.
record=$(readelf -p .tolvani.version "$BIN")
for want in "FileVersion=2, 3, 6, 0" "ProductVersion=2, 3, 6, 0" "InternalName=ScreenSaver"; do
  grep -qF "$want" <<<"$record" || fail "no '$want' in the version record: $record"
done

set +e
"$BIN" -root -speed 10 -bogus 2>"$E2E_TMP/err"
status=$?
set -e
[ $status -eq 2 ] || fail "an unknown option ended with $status"
grep -qE '(不明な引数です|unknown argument): -bogus' "$E2E_TMP/err" || fail "unknown option: $(cat "$E2E_TMP/err")"

# Stored: small letters, the default count. The panel's options: the largest letters, one
# saying a screen, fast ticks. Only the options can give a saying this tall.
start_xvfb 800x600 -wr
conf="$XDG_CONFIG_HOME/Tolvani_Saver/ScreenSaver.conf"
mkdir -p "$(dirname "$conf")"
printf '[Config]\nfontsize=8\nspeed=300\nemode=0\n' >"$conf"
cp "$conf" "$E2E_TMP/stored.conf"
start_host 600 400
"$BIN" -root -window-id "$HOST_ID" -fontsize 72 -speed 1 -number 1 -transition fade -no-relief \
  2>"$E2E_TMP/show.err" &
pid=$!
E2E_PIDS+=($pid)
# The tallest band of rows in the host window in which the show has coloured something.
coloured_height() {
  screen_probe 600x400+10+10 bands 0 599 colour |
    awk '{ if ($2 - $1 + 1 > best) best = $2 - $1 + 1 } END { print best + 0 }'
}
tall_saying() { [ "$(coloured_height)" -gt 60 ]; }
wait_for 120 tall_saying ||
  fail "the options did not reach the show (coloured height $(coloured_height)): $(cat "$E2E_TMP/show.err")"
kill -TERM $pid
wait_exit $pid || fail "SIGTERM did not end the show"
[ "$E2E_STATUS" -eq 0 ] || fail "the show ended with $E2E_STATUS"
cmp -s "$conf" "$E2E_TMP/stored.conf" || fail "the options were written to the settings: $(cat "$conf")"
echo "command line: all checks passed"
