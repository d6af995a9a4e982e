#!/usr/bin/env bash
# The lock (lock_lib.sh) against another client that attacks its windows.
source "$(dirname "$0")/lock_lib.sh" "$@"

start_lock_display 1024x768

# Another client unmaps, destroys, moves, resizes, lowers, reshapes (an empty shape) or
# reparents (into a window never mapped) every window of the saver, or puts a white window of
# its own inside each: the screen is covered again and the grabs are back; keys still reach
# only the saver, and the right password still ends it.
# The limits of the waits below are generous for a loaded machine: the saver acts on X's
# report at once and checks again twice a second, so a screen left open would stay open.
start_saver "$E2E_TMP/pam"
wait_locked
# Both layers of covers are attacked: those in the overlay window and those under it on the root.
root_covered() { [ -n "$(probe root-covers)" ]; }
for attack in unmap destroy move resize lower shape reparent child; do
  windows=$(cover_windows)
  [ -n "$windows" ] || fail "no window of the saver is visible before '$attack'"
  [ "$(probe "$attack $(probe root-covers) $windows")" = ok ] || fail "the probe could not $attack"
  wait_for 10 not probe_shows || fail "the screen stays open after '$attack'"
  wait_for 10 root_covered || fail "the root's cover is not back after '$attack'"
  wait_for 10 grabbed || fail "the grabs are not back after '$attack'"
  kill -0 $SAVER 2>/dev/null || fail "the saver ended after '$attack': $(cat "$E2E_TMP/saver.err")"
done
# The keyboard taken by another client the moment the unmap let it go: the screen stays
# covered and the saver runs on, trying, until it has the keyboard back. (The lock may answer
# the unmap before the other client's grab comes: then there is nothing more to see.)
if [ "$(probe "unmap-hold $(cover_windows)")" = "keyboard 0" ]; then
  wait_for 10 not probe_shows || fail "the screen stays open while another client holds the keyboard"
  settle 1
  kill -0 $SAVER 2>/dev/null || fail "the saver gave up when it could not take the keyboard back"
  not probe_shows || fail "the screen opened while another client held the keyboard"
  probe release >/dev/null
  wait_for 30 grabbed || fail "the saver did not take the keyboard back"
else
  echo "unmap-hold: the lock took the keyboard back before the other client's grab"
fi
probe focus >/dev/null
unlock "after the attacks"
[ "$(keys_seen)" -eq 0 ] || fail "keys reached the other client after the attacks: $(cat "$E2E_TMP/keys")"

echo "lock attacks: all checks passed"
