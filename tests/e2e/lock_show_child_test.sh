#!/usr/bin/env bash
# The lock's show runs in a child of its own (lock_lib.sh): its faults leave the screen locked.
source "$(dirname "$0")/lock_lib.sh" "$@"

start_lock_display 1024x768

# The show runs in a child of the saver. Killed (SIGSEGV) it is started again, stopped
# (SIGSTOP) it only freezes: either way the screen stays covered and the input grabbed, and
# the right password still ends the saver.
show_child() { pgrep -P $SAVER -f -- '-root -window-id' || true; }
# The show has drawn something lit on the screen. The whole screen as a picture, measured by
# the picture probe: as text it takes seconds on a loaded machine.
PICTURE=$3
drawn() { [ -n "$("$PICTURE" x11 bands 0 1023)" ]; }
# A show child other than $1 runs.
new_show_child() { [ -n "$(show_child)" ] && [ "$(show_child)" != "$1" ]; }
start_saver "$E2E_TMP/pam"
wait_locked
wait_for 30 new_show_child none || fail "no show child"
wait_for 60 drawn || fail "the show draws nothing in the locked saver"
show=$(show_child)
kill -SEGV "$show"
wait_for 30 new_show_child "$show" || fail "the show was not started again after SIGSEGV"
probe_shows && fail "the screen opened when the show crashed"
wait_for 60 drawn || fail "the show draws nothing after it was started again"
[ "$(probe try)" = "keyboard 1 pointer 1" ] || fail "the grabs went with the show"
show=$(show_child)
kill -STOP "$show"
probe_shows && fail "the screen opened when the show stopped"
[ "$(probe try)" = "keyboard 1 pointer 1" ] || fail "the grabs went when the show stopped"
probe focus >/dev/null
unlock "with the show stopped"
[ "$(keys_seen)" -eq 0 ] || fail "keys reached the other client while the show was stopped"
kill -0 "$show" 2>/dev/null && fail "the stopped show outlived the saver"

# Ended by a signal, the lock takes a stopped show with it too: a stopped process does not act
# on its parent's death, and would hold the display and the test's output for ever.
ended() { [ ! -e "/proc/$1" ] || [ "$(sed 's/.*) //' "/proc/$1/stat" | cut -d' ' -f1)" = Z ]; }
start_saver "$E2E_TMP/pam"
wait_locked
wait_for 30 new_show_child none || fail "no show child in the second lock"
wait_for 60 drawn || fail "the show draws nothing in the second lock"
show=$(show_child)
[ -n "$show" ] || fail "the second lock's show child is gone"
kill -STOP "$show"
end_locked_saver "with the show stopped"
wait_for 10 ended "$show" || fail "the stopped show outlived the saver ended by SIGTERM"

echo "lock show child: all checks passed"
