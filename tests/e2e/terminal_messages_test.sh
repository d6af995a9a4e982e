#!/usr/bin/env bash
# What the program says on the terminal, in the user's language: --help, an unknown switch
# (status 0, and a word on standard error), bad options; where no Qt platform can start, a
# message and status 1 rather than Qt's abort; and no word from Qt about XDG_RUNTIME_DIR.
source "$(dirname "$0")/lib.sh"
BIN=$1
unset DISPLAY

# run [VAR=VALUE...] ARGS...: the program's status in STATUS, standard error in ERR, standard
# output in OUT, with only the given locale variables set, as a session sets them.
run() {
  local settings=()
  while [[ ${1:-} == *=* ]]; do
    settings+=("$1")
    shift
  done
  set +e
  env -u LC_ALL -u LC_MESSAGES -u LANG -u LANGUAGE "${settings[@]}" "$BIN" "$@" \
    >"$E2E_TMP/out" 2>"$E2E_TMP/err"
  STATUS=$?
  set -e
  OUT=$(cat "$E2E_TMP/out")
  ERR=$(cat "$E2E_TMP/err")
}
expect() {
  local what=$1 status=$2 text=$3 got=$4
  [ "$STATUS" -eq "$status" ] || fail "$what ended with $STATUS: $ERR"
  [[ $got == *"$text"* ]] || fail "$what said: $got"
}

# Each variable that names a locale, alone; LC_ALL wins over LANG.
for locale in LANG=ja_JP.UTF-8 LC_MESSAGES=ja_JP.UTF-8 LC_ALL=ja_JP.eucJP; do
  run "$locale" --help
  expect "--help under $locale" 0 "終了ステータス:" "$OUT"
done
for locale in LANGUAGE=ja LANG=C.UTF-8 LANG=en_GB.UTF-8; do
  run "$locale" --help
  expect "--help under '$locale'" 0 "Exit status:" "$OUT"
  [[ $OUT != *"終了"* ]] || fail "--help under '$locale' is partly Japanese"
done
set +e
# grep reads all of the help: one that stopped at the first match could leave the saver to die
# of SIGPIPE, and pipefail would fail the test.
LANG=ja_JP.UTF-8 LC_ALL=C "$BIN" --help | grep "^Usage: tolvani" >/dev/null || fail "LC_ALL=C did not win"
set -e

# An unknown switch: nothing shown, status 0, and a word on standard error.
run LANG=ja_JP.UTF-8 /S
expect "/S" 0 "不明なスイッチです: /S (スイッチは tolvani --help で表示されます)" "$ERR"
run LANG=C.UTF-8 --s
expect "--s" 0 "unknown switch: --s (tolvani --help lists the switches)" "$ERR"
[ -z "$OUT" ] || fail "an unknown switch wrote to standard output: $OUT"

# Errors of the command line.
run LANG=C.UTF-8 -root -speed 0
expect "-speed 0" 2 "-speed needs a whole number from 1 to 301." "$ERR"
expect "-speed 0" 2 "tolvani --help shows the usage." "$ERR"
run LANG=ja_JP.UTF-8 -root -speed 0
expect "-speed 0" 2 "-speed には 1 から 301 までの整数が必要です。" "$ERR"
run LANG=C.UTF-8 --render
expect "--render alone" 2 "--render needs the PNG file to write." "$ERR"
run LANG=C.UTF-8 /s
expect "/s without a display" 1 "no display to show anything on" "$ERR"

# No Qt platform: a plugin that is not there, and a Wayland socket that nobody serves.
for locale in LANG=ja_JP.UTF-8 LANG=C.UTF-8; do
  for setting in QT_QPA_PLATFORM=nonexistent WAYLAND_DISPLAY=$E2E_TMP/gone; do
    for mode in /s /c; do
      run "$locale" "$setting" "$mode"
      want="cannot show anything: none of Qt's platforms could start"
      [ "$locale" = LANG=ja_JP.UTF-8 ] && want="Qt のプラットフォームをどれも開始できません"
      expect "$mode with $setting under $locale" 1 "$want" "$ERR"
    done
  done
done

# With a display and no XDG_RUNTIME_DIR, as some daemons start programs: Qt says nothing of it.
start_xvfb 640x480
unset XDG_RUNTIME_DIR
"$BIN" /s 2>"$E2E_TMP/saver.err" &
pid=$!
E2E_PIDS+=($pid)
wait_window " " >/dev/null || fail "no saver window: $(cat "$E2E_TMP/saver.err")"
input_until_exit "$pid" 60 mousemove_relative 5 5 || fail "the saver did not end on a move"
! grep -q XDG_RUNTIME_DIR "$E2E_TMP/saver.err" || fail "Qt warned: $(cat "$E2E_TMP/saver.err")"
echo "terminal messages: all checks passed"
