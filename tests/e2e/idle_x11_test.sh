#!/usr/bin/env bash
# The idle watcher on X11 (the server's screen-saver timer at 3 s, a private session bus):
# idle, it starts the saver, which covers the screen; a key ends it; idle again, it shows
# again. An inhibitor held through org.freedesktop.ScreenSaver, which the watcher serves on
# a bus where nobody does, keeps it away; released by UnInhibit or by its program's end, it
# shows. SIGTERM ends the watcher with 0 and gives the server its own wait back. Without any
# idle notice it says so in the user's language and ends with 1; a bad wait ends it with 2.
source "$(dirname "$0")/lib.sh"
BIN=$1
HOLDER=$(dirname "$2")/tolvani_inhibit_holder
start_xvfb 640x480 -wr
xset s 3

dbus-daemon --session --nofork --print-address=3 3>"$E2E_TMP/bus" 2>"$E2E_TMP/bus.log" &
E2E_PIDS+=($!)
wait_file "$E2E_TMP/bus" || fail "no session bus: $(cat "$E2E_TMP/bus.log")"
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$E2E_TMP/bus")

"$BIN" --idle 2>"$E2E_TMP/watcher.log" &
watcher=$!
E2E_PIDS+=($watcher)

saver_pid() { pgrep -P "$watcher" | head -n1; }
# Waits for the watcher's saver to cover the white screen; its pid in SAVER.
wait_shown() {
  shown() {
    SAVER=$(saver_pid)
    [ -n "$SAVER" ] && [ "$(screen_pixel 2 2)" = "0,0,0" ] && [ "$(screen_pixel 637 477)" = "0,0,0" ]
  }
  wait_for 60 shown || fail "$1: the saver did not cover the screen: $(cat "$E2E_TMP/watcher.log")"
}
# Types a key until the saver ends.
key_ends() {
  ended() {
    kill -0 "$SAVER" 2>/dev/null || return 0
    xdotool key a 2>/dev/null || true
    wait_for 1 eval "! kill -0 $SAVER 2>/dev/null"
  }
  wait_for 60 ended || fail "$1: a key did not end the saver"
}
# Checks that no saver comes while the session stays idle for three waits.
stays_away() {
  settle 9
  [ -z "$(saver_pid)" ] || fail "$1: the saver showed while an inhibitor held it off"
  kill -0 "$watcher" 2>/dev/null || fail "$1: the watcher ended: $(cat "$E2E_TMP/watcher.log")"
}

wait_shown "idle"
key_ends "first show"
wait_shown "idle again"

# A program inhibits while the saver shows; once the key has ended it, it stays away.
coproc HOLD { "$HOLDER"; }
# Kept apart: bash unsets HOLD_PID as soon as the coprocess has ended.
hold_pid=$HOLD_PID
E2E_PIDS+=($hold_pid)
read -r cookie <&"${HOLD[0]}" || fail "the inhibitor got no cookie"
[ "$cookie" -gt 0 ] || fail "cookie $cookie"
key_ends "before the inhibitor"
stays_away "inhibited"
echo release >&"${HOLD[1]}"
read -r answer <&"${HOLD[0]}"
[ "$answer" = released ] || fail "UnInhibit: $answer"
eval "exec ${HOLD[1]}>&-"
wait "$hold_pid" || fail "the inhibitor did not end well"
wait_shown "released by UnInhibit"

# An inhibitor whose program ends without UnInhibit (a crash) is released with it.
coproc HOLD2 { "$HOLDER"; }
hold2_pid=$HOLD2_PID
E2E_PIDS+=($hold2_pid)
read -r cookie2 <&"${HOLD2[0]}" || fail "the second inhibitor got no cookie"
[ "$cookie2" != "$cookie" ] || fail "two inhibitors got the same cookie $cookie"
key_ends "before the second inhibitor"
stays_away "inhibited again"
{ kill -9 "$hold2_pid" && wait "$hold2_pid"; } 2>/dev/null || true
wait_shown "released by its program's end"
key_ends "last show"

# SIGTERM: status 0; a wait of its own given to the server is taken back.
kill "$watcher"
wait_exit "$watcher" || fail "SIGTERM did not end the watcher"
[ "$E2E_STATUS" -eq 0 ] || fail "SIGTERM: status $E2E_STATUS"
"$BIN" --idle 7 2>>"$E2E_TMP/watcher.log" &
watcher=$!
E2E_PIDS+=($watcher)
wait_for 60 eval 'xset q | grep -q "timeout:  7 "' || fail "--idle 7 did not set the server's wait"
kill "$watcher"
wait_exit "$watcher" || fail "SIGTERM did not end the watcher with a wait of its own"
xset q | grep -q 'timeout:  3 ' || fail "the server's wait is not 3 again: $(xset q | grep timeout)"

# Nothing to watch, or a bad wait: the message in the user's language and the status.
while IFS='|' read -r lang args status expected; do
  set +e
  # shellcheck disable=SC2086
  message=$(env -u DISPLAY -u WAYLAND_DISPLAY -u LC_ALL -u LC_MESSAGES LANG="$lang" \
    "$BIN" --idle $args 2>&1 >/dev/null)
  got=$?
  set -e
  [ "$got" -eq "$status" ] || fail "LANG=$lang --idle $args: status $got, not $status"
  [[ $message == *"$expected"* ]] || fail "LANG=$lang --idle $args: $message"
done <<'CASES'
C.UTF-8||1|this session does not tell when it is idle
ja_JP.UTF-8||1|このセッションはアイドルを知らせてくれません
ja_JP.UTF-8|0|2|--idle の待ち時間 "0" は秒数
C.UTF-8|10s|2|the wait of --idle, "10s", is not a number of seconds
C.UTF-8|5 6|2|"6"
CASES
echo "idle on X11: all checks passed"
