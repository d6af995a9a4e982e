#!/usr/bin/env bash
# The saver as a lock (lock_lib.sh): it locks or says why not, keeps the keys from other
# clients, asks for the password and ends on the right one or on a signal. Attacks, faults,
# the show child and more screens have tests of their own (lock_*_test.sh).
source "$(dirname "$0")/lock_lib.sh" "$@"

start_lock_display 1024x768

# Without the saver, keys reach the probe.
xdotool key x
wait_for 30 eval '[ "$(keys_seen)" -eq 1 ]' || fail "the probe does not see keys even without the saver"

# A service that PAM cannot start: no lock, a message and a non-zero status, at once. The
# messages are checked as a Japanese session shows them.
LC_ALL=ja_JP.UTF-8 start_saver "$E2E_TMP/no-pam"
wait_exit $SAVER || fail "the saver ran on although PAM cannot start"
[ "$E2E_STATUS" -ne 0 ] || fail "no PAM, yet the saver ended with 0"
grep -q 'PAM のサービス "tolvani" を開始できません' "$E2E_TMP/saver.err" ||
  fail "no message for PAM: $(cat "$E2E_TMP/saver.err")"

# Another client keeps the keyboard: the saver gives up after a few seconds and says so.
[ "$(probe hold)" = "keyboard 0" ] || fail "the probe could not grab the keyboard"
LC_ALL=ja_JP.UTF-8 start_saver "$E2E_TMP/pam"
wait_exit $SAVER || fail "the saver ran on without the keyboard"
[ "$E2E_STATUS" -ne 0 ] || fail "no keyboard, yet the saver ended with 0"
grep -q 'キーボードを占有できません' "$E2E_TMP/saver.err" ||
  fail "no message for the keyboard: $(cat "$E2E_TMP/saver.err")"

# Held for a moment only: the saver keeps trying and then locks.
start_saver "$E2E_TMP/pam"
wait_for 30 covered || fail "the lock does not cover the screen"
# A moment in which the saver tries and fails, then the keyboard is free.
settle 1
probe release >/dev/null
wait_locked

# Keys go to the saver, not to the probe, even with the focus given back to the probe.
probe focus >/dev/null
xdotool key b
prompt=$(wait_lock_window "$PROMPT") || fail "a key did not bring the password prompt"
wait_for 30 prompt_painted || fail "the prompt was never painted"

# A window mapped later goes under the saver, and the prompt stays above both.
start_host 1000 740
lock_window_geometry "$prompt" || fail "no geometry for the prompt"
prompt_shows() {
  px=$(screen_pixel $((X + 8)) $((Y + HEIGHT / 2)))
  [ "$px" != "0,0,0" ] && [ "$px" != "255,255,255" ]
}
wait_for 30 prompt_shows || fail "the prompt is covered ($px)"

prompt_pid=$(pgrep -P $SAVER -f -- --lock-prompt) || fail "no prompt process under the saver"
xdotool type --delay 20 wrong-secret
xdotool key Return
wait_for 60 lock_window_gone "$PROMPT" || fail "the prompt stayed up"
# Its window goes before the saver has reaped it, and a key until then is the ending prompt's.
prompt_reaped() { [ ! -e "/proc/$prompt_pid" ]; }
wait_for 60 prompt_reaped || fail "the prompt never ended after a wrong password"
kill -0 $SAVER 2>/dev/null || fail "a wrong password ended the saver"
[ "$(probe try)" = "keyboard 1 pointer 1" ] || fail "the grabs went with the prompt"

xdotool key c
wait_lock_window "$PROMPT" >/dev/null || fail "no prompt after a wrong password"
unlock "after a wrong password"

[ "$(keys_seen)" -eq 1 ] || fail "keys reached the other client during the lock: $(cat "$E2E_TMP/keys")"

# A signal ends a locked saver with 128 + its number, never 0, which means "unlocked".
for sig in TERM:143 INT:130 HUP:129; do
  start_saver "$E2E_TMP/pam"
  wait_locked
  kill -"${sig%:*}" $SAVER
  wait_exit $SAVER || fail "SIGTERM ${sig%:*} did not end the locked saver"
  [ "$E2E_STATUS" -eq "${sig#*:}" ] || fail "SIG${sig%:*} ended the locked saver with $E2E_STATUS"
done

# The saver has a window, or has ended.
window_or_end() { covered || ! kill -0 $SAVER 2>/dev/null; }

# With hardly any file descriptors left Qt may block for good (or crash) at its start; SIGTERM
# still ends the saver, and never with 0.
for limit in 9 10 11 12 14; do
  ( ulimit -n $limit && exec env LD_PRELOAD=libpam_wrapper.so PAM_WRAPPER=1 \
      PAM_WRAPPER_SERVICE_DIR="$E2E_TMP/pam" "$BIN" /s ) 2>"$E2E_TMP/saver.err" &
  SAVER=$!
  E2E_PIDS+=($SAVER)
  # Blocked before its window, it never shows one: the wait only lets it get further first,
  # and a short one makes the check no weaker than the signal coming at any other moment.
  wait_for 5 window_or_end || true
  kill -TERM $SAVER 2>/dev/null || true
  wait_exit $SAVER || fail "SIGTERM did not end the saver with $limit file descriptors"
  [ "$E2E_STATUS" -ne 0 ] || fail "the saver with $limit file descriptors ended with 0 on SIGTERM"
done
# The lock is gone with the saver.
probe focus >/dev/null
xdotool key x
wait_for 30 eval '[ "$(keys_seen)" -eq 2 ]' || fail "the probe gets no keys after the saver ended"
echo "lock: all checks passed"
