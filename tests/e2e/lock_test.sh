#!/usr/bin/env bash
# The saver as a lock (lock_lib.sh), under its own X server with a second X screen.
source "$(dirname "$0")/lib.sh"
BIN=$1
HOSTBIN=$2
source "$(dirname "$0")/lock_lib.sh"

# With a second X screen.
start_xvfb 1024x768 -screen 1 640x480x24
start_key_probe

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
unlock "after a wrong password"

[ "$(keys_seen)" -eq 1 ] || fail "keys reached the other client during the lock: $(cat "$E2E_TMP/keys")"

# Another client unmaps, destroys, moves, resizes, lowers, reshapes (an empty shape) or
# reparents (into a window never mapped) every window of the saver, or puts a white window of
# its own inside each: the screen is covered again and the grabs are back; keys still reach
# only the saver, and the right password still ends it.
# The limits of the waits below are generous for a loaded machine: the saver acts on X's
# report at once and checks again twice a second, so a screen left open would stay open.
# The probe's white window (120x80 at 20,20) shows: more than half of it is white (the show's
# sayings may have white in them, but never so much).
probe_shows() {
  [ "$(region_pixels 120 80 20 20 | awk '$3 == 255 && $4 == 255 && $5 == 255' | wc -l)" -gt 4800 ]
}
# The saver's windows but its prompt.
cover_windows() {
  local w
  for w in $(xdotool search --onlyvisible --pid $SAVER); do
    [ "$(xdotool getwindowname "$w")" = "$PROMPT" ] || printf '%s ' "$w"
  done
}
start_saver "$E2E_TMP/pam"
wait_locked
for attack in unmap destroy move resize lower shape reparent child; do
  windows=$(cover_windows)
  [ -n "$windows" ] || fail "no window of the saver is visible before '$attack'"
  [ "$(probe "$attack $windows")" = ok ] || fail "the probe could not $attack"
  wait_for 10 not probe_shows || fail "the screen stays open after '$attack'"
  wait_for 10 grabbed || fail "the grabs are not back after '$attack'"
  kill -0 $SAVER 2>/dev/null || fail "the saver ended after '$attack': $(cat "$E2E_TMP/saver.err")"
done
# The keyboard taken by another client the moment the unmap let it go: the screen stays
# covered and the saver runs on, trying, until it has the keyboard back.
[ "$(probe "unmap-hold $(cover_windows)")" = "keyboard 0" ] || fail "the probe could not take the keyboard"
wait_for 10 not probe_shows || fail "the screen stays open while another client holds the keyboard"
settle 1
kill -0 $SAVER 2>/dev/null || fail "the saver gave up when it could not take the keyboard back"
not probe_shows || fail "the screen opened while another client held the keyboard"
probe release >/dev/null
wait_for 30 grabbed || fail "the saver did not take the keyboard back"
probe focus >/dev/null
unlock "after the attacks"
[ "$(keys_seen)" -eq 1 ] || fail "keys reached the other client after the attacks"

# The show runs in a child of the saver. Killed (SIGSEGV) it is started again, stopped
# (SIGSTOP) it only freezes: either way the screen stays covered and the input grabbed, and
# the right password still ends the saver.
show_child() { pgrep -P $SAVER -f -- '-root -window-id' || true; }
# Waits up to 10 s for the show to draw something (a pixel that is not black) on the screen.
drawn() { [ "$(region_pixels 1024 768 0 0 | awk '$3 + $4 + $5 > 0' | wc -l)" -gt 0 ]; }
# A show child other than $1 runs.
new_show_child() { [ -n "$(show_child)" ] && [ "$(show_child)" != "$1" ]; }
start_saver "$E2E_TMP/pam"
wait_locked
wait_for 30 new_show_child none || fail "no show child"
wait_for 30 drawn || fail "the show draws nothing in the locked saver"
show=$(show_child)
kill -SEGV "$show"
wait_for 30 new_show_child "$show" || fail "the show was not started again after SIGSEGV"
probe_shows && fail "the screen opened when the show crashed"
wait_for 30 drawn || fail "the show draws nothing after it was started again"
[ "$(probe try)" = "keyboard 1 pointer 1" ] || fail "the grabs went with the show"
show=$(show_child)
kill -STOP "$show"
probe_shows && fail "the screen opened when the show stopped"
[ "$(probe try)" = "keyboard 1 pointer 1" ] || fail "the grabs went when the show stopped"
probe focus >/dev/null
unlock "with the show stopped"
[ "$(keys_seen)" -eq 1 ] || fail "keys reached the other client while the show was stopped"
kill -0 "$show" 2>/dev/null && fail "the stopped show outlived the saver"

# White pixels (of the root's pattern) in a region of X screen $1 (0 or 1): w h x y.
white_in() {
  local screen=$1
  shift
  DISPLAY=${DISPLAY%.*}.$screen region_pixels "$@" | awk '$3 == 255 && $4 == 255 && $5 == 255' | wc -l
}
no_white_in() { [ "$(white_in "$@")" -eq 0 ]; }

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
wait_for 30 focused "$box" || fail "the message never gets the keyboard"
xdotool key Return
box_gone() { ! xdotool search --onlyvisible --name '^ERROR$' >/dev/null; }
wait_for 30 box_gone || fail "OK did not take the message away"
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

# The saver has a window, or has ended.
window_or_end() { xdotool search --name '^ $' >/dev/null 2>&1 || ! kill -0 $SAVER 2>/dev/null; }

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
# The second X screen is covered too, and with RandR monitors that leave part of the screen
# out, then a monitor added there while locked, the whole screen stays covered. (Xvfb cannot
# grow past its first size, so the screen itself is not enlarged here; the saver covers the
# whole root window and follows its size.)
xrandr --setmonitor VIRT-L 512/135x768/203+0+0 screen >/dev/null
start_saver "$E2E_TMP/pam"
wait_locked
wait_for 30 no_white_in 1 640 480 0 0 || fail "the second X screen is not covered"
[ "$(white_in 0 400 600 600 100)" -eq 0 ] || fail "the part of the screen outside every monitor shows"
xrandr --setmonitor VIRT-R 512/135x768/203+512+0 none >/dev/null
wait_for 10 no_white_in 0 400 600 600 100 || fail "the monitor RandR added is not covered"
kill -0 $SAVER 2>/dev/null || fail "the saver ended when a monitor came: $(cat "$E2E_TMP/saver.err")"
kill -TERM $SAVER
wait_exit $SAVER || fail "SIGTERM did not end the saver"
xrandr --delmonitor VIRT-L >/dev/null
xrandr --delmonitor VIRT-R >/dev/null

echo "lock: all checks passed"
