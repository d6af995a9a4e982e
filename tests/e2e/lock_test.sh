#!/usr/bin/env bash
# The saver as a lock: the real binary with the system flag set, PAM through pam_wrapper and a
# test service of its own (pam_matrix, a password file here), under its own X server. Another
# client, the key probe, owns a window with the focus and tells which keys reach it.
source "$(dirname "$0")/lib.sh"
BIN=$1
HOSTBIN=$2
PROBE=$(dirname "$HOSTBIN")/tolvani_key_probe
PROMPT='パスワードの確認'

pkg-config --exists pam_wrapper || fail "pam_wrapper is not installed"
mkdir -p "$XDG_CONFIG_DIRS/Tolvani_Saver" "$E2E_TMP/pam" "$E2E_TMP/no-pam"
printf '[desktop]\nScreenSaveUsePassword=1\n' >"$XDG_CONFIG_DIRS/Tolvani_Saver/ScreenSaver.conf"
matrix=$(pkg-config --variable=modules pam_wrapper)/pam_matrix.so
printf 'auth required %s passdb=%s\naccount required %s passdb=%s\n' \
  "$matrix" "$E2E_TMP/passdb" "$matrix" "$E2E_TMP/passdb" >"$E2E_TMP/pam/tolvani"
echo "$(id -un):right-secret:tolvani" >"$E2E_TMP/passdb"

# Runs the saver in the background with PAM from the service folder $1; its pid in SAVER.
start_saver() {
  LD_PRELOAD=libpam_wrapper.so PAM_WRAPPER=1 PAM_WRAPPER_SERVICE_DIR=$1 \
    "$BIN" /s 2>"$E2E_TMP/saver.err" &
  SAVER=$!
  E2E_PIDS+=($SAVER)
}

# Sends a command to the probe and prints its answer.
probe() {
  echo "$1" >&7
  local reply
  read -r -t 10 reply <&8 || fail "the key probe does not answer '$1'"
  echo "$reply"
}

keys_seen() { wc -l <"$E2E_TMP/keys"; }

# Waits until another client can no longer grab keyboard and pointer.
locked() {
  kill -0 $SAVER 2>/dev/null || fail "the saver ended before it locked: $(cat "$E2E_TMP/saver.err")"
  [ "$(probe try)" = "keyboard 1 pointer 1" ]
}
wait_locked() {
  wait_for 60 locked || fail "the saver does not hold keyboard and pointer"
}

start_xvfb 1024x768
mkfifo "$E2E_TMP/probe.in" "$E2E_TMP/probe.out"
"$PROBE" "$E2E_TMP/keys" <"$E2E_TMP/probe.in" >"$E2E_TMP/probe.out" &
E2E_PIDS+=($!)
exec 7>"$E2E_TMP/probe.in" 8<"$E2E_TMP/probe.out"
read -r -t 10 probe_window <&8 || fail "the key probe did not start"

# Without the saver, keys reach the probe.
xdotool key x
wait_for 30 eval '[ "$(keys_seen)" -eq 1 ]' || fail "the probe does not see keys even without the saver"

# A service that PAM cannot start: no lock, a message and a non-zero status, at once.
start_saver "$E2E_TMP/no-pam"
wait_exit $SAVER || fail "the saver ran on although PAM cannot start"
[ "$E2E_STATUS" -ne 0 ] || fail "no PAM, yet the saver ended with 0"
grep -q 'PAM のサービス "tolvani" を開始できません' "$E2E_TMP/saver.err" ||
  fail "no message for PAM: $(cat "$E2E_TMP/saver.err")"

# Another client keeps the keyboard: the saver gives up after a few seconds and says so.
[ "$(probe hold)" = "keyboard 0" ] || fail "the probe could not grab the keyboard"
start_saver "$E2E_TMP/pam"
wait_exit $SAVER || fail "the saver ran on without the keyboard"
[ "$E2E_STATUS" -ne 0 ] || fail "no keyboard, yet the saver ended with 0"
grep -q 'キーボードを占有できません' "$E2E_TMP/saver.err" ||
  fail "no message for the keyboard: $(cat "$E2E_TMP/saver.err")"

# Held for a moment only: the saver keeps trying and then locks.
start_saver "$E2E_TMP/pam"
wait_window ' ' >/dev/null || fail "no saver window"
# A moment in which the saver tries and fails, then the keyboard is free.
settle 1
probe release >/dev/null
wait_locked

# Keys go to the saver, not to the probe, even with the focus given back to the probe.
probe focus >/dev/null
xdotool key b
prompt=$(wait_window "$PROMPT") || fail "a key did not bring the password prompt"
# Mapped is not yet painted, nor taking keys: wait for its pixels.
prompt_painted() {
  local g
  g=$(xdotool search --onlyvisible --name "^$PROMPT\$" getwindowgeometry --shell 2>/dev/null | head -n 5) || return 1
  eval "$g"
  [ "$(region_pixels "$WIDTH" "$HEIGHT" "$X" "$Y" | awk '$3 + $4 + $5 > 0' | wc -l)" -gt $((WIDTH * HEIGHT / 2)) ]
}
wait_for 30 prompt_painted || fail "the prompt was never painted"

# A window mapped later goes under the saver, and the prompt stays above both.
start_host 1000 740
eval "$(xdotool getwindowgeometry --shell "$prompt")"
prompt_shows() {
  px=$(screen_pixel $((X + 8)) $((Y + HEIGHT / 2)))
  [ "$px" != "0,0,0" ] && [ "$px" != "255,255,255" ]
}
wait_for 30 prompt_shows || fail "the prompt is covered ($px)"

xdotool type --delay 20 wrong-secret
xdotool key Return
prompt_gone() { ! xdotool search --onlyvisible --name "^$PROMPT\$" >/dev/null; }
wait_for 60 prompt_gone || fail "the prompt stayed up"
kill -0 $SAVER 2>/dev/null || fail "a wrong password ended the saver"
[ "$(probe try)" = "keyboard 1 pointer 1" ] || fail "the grabs went with the prompt"

xdotool key c
wait_window "$PROMPT" >/dev/null || fail "no prompt after a wrong password"
# Typed again should a key have been lost to a prompt not yet taking input: a lost key makes
# the password wrong, the prompt closes, and the saver goes on.
right_password_ends_saver() {
  xdotool search --onlyvisible --name "^$PROMPT\$" >/dev/null || xdotool key c
  wait_window "$PROMPT" 10 >/dev/null || return 1
  wait_for 10 prompt_painted || return 1
  xdotool type --delay 20 right-secret
  xdotool key Return
  wait_exit $SAVER 10
}
wait_for 120 right_password_ends_saver || fail "the right password did not end the saver"
[ "$E2E_STATUS" -eq 0 ] || fail "the saver ended with $E2E_STATUS after the right password"

[ "$(keys_seen)" -eq 1 ] || fail "keys reached the other client during the lock: $(cat "$E2E_TMP/keys")"

# PAM failing during the check: its message is shown above the cover, OK takes it away, and
# the saver stays locked.
mkdir -p "$E2E_TMP/broken-pam"
printf 'auth required %s passdb=%s\naccount required %s passdb=%s\n' \
  "$matrix" "$E2E_TMP/no-passdb" "$matrix" "$E2E_TMP/no-passdb" >"$E2E_TMP/broken-pam/tolvani"
start_saver "$E2E_TMP/broken-pam"
wait_locked
xdotool key b
wait_window "$PROMPT" >/dev/null || fail "a key did not bring the password prompt"
xdotool type --delay 20 right-secret
xdotool key Return
box=$(wait_window ERROR) || fail "no message when PAM fails during the check"
eval "$(xdotool getwindowgeometry --shell "$box")"
# Mapped is not yet painted: wait for the box's pixels to show.
box_shown() {
  [ "$(region_pixels "$WIDTH" "$HEIGHT" "$X" "$Y" | awk '$3 + $4 + $5 > 0' | wc -l)" -gt $((WIDTH * HEIGHT / 2)) ]
}
wait_for 30 box_shown || fail "the message is covered"
xdotool key Return
wait_for 60 eval "! xdotool search --onlyvisible --name '^ERROR\$' >/dev/null" ||
  fail "OK did not take the message away"
kill -0 $SAVER 2>/dev/null || fail "the saver ended after PAM failed"
wait_locked
kill -TERM $SAVER
wait_exit $SAVER || fail "SIGTERM did not end the saver"

# A signal ends a locked saver with 128 + its number, never 0, which means "unlocked".
for sig in TERM:143 INT:130 HUP:129; do
  start_saver "$E2E_TMP/pam"
  wait_locked
  kill -"${sig%:*}" $SAVER
  wait_exit $SAVER || fail "SIGTERM ${sig%:*} did not end the locked saver"
  [ "$E2E_STATUS" -eq "${sig#*:}" ] || fail "SIG${sig%:*} ended the locked saver with $E2E_STATUS"
done

# With hardly any file descriptors left Qt may block for good (or crash) at its start; SIGTERM
# still ends the saver, and never with 0.
for limit in 9 10 11 12 14; do
  ( ulimit -n $limit && exec env LD_PRELOAD=libpam_wrapper.so PAM_WRAPPER=1 \
      PAM_WRAPPER_SERVICE_DIR="$E2E_TMP/pam" "$BIN" /s ) 2>"$E2E_TMP/saver.err" &
  SAVER=$!
  E2E_PIDS+=($SAVER)
  # Until it shows a window or ends.
  wait_for 60 eval "xdotool search --name '^ \$' >/dev/null 2>&1 || ! kill -0 $SAVER 2>/dev/null" || true
  kill -TERM $SAVER 2>/dev/null || true
  wait_exit $SAVER || fail "SIGTERM did not end the saver with $limit file descriptors"
  [ "$E2E_STATUS" -ne 0 ] || fail "the saver with $limit file descriptors ended with 0 on SIGTERM"
done
# The lock is gone with the saver.
probe focus >/dev/null
xdotool key x
wait_for 30 eval '[ "$(keys_seen)" -eq 2 ]' || fail "the probe gets no keys after the saver ended"
echo "lock: all checks passed"
