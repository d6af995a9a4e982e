#!/usr/bin/env bash
# The idle watcher on a Wayland desktop (headless sway, org_kde_kwin_idle, 3 s): idle, it
# starts the saver, which covers both outputs; a key ends it; idle again, it shows again. A
# client that holds a zwp_idle_inhibitor_v1 keeps it away; when that client ends, it shows.
source "$(dirname "$0")/lib.sh"
BIN=$1
PROBE=$3
CLIENT=$(dirname "$2")/tolvani_wayland_client
source "$(dirname "$0")/sway_lib.sh"
cp "$CLIENT" "$WL_TMP/wayland_client"
chmod 0755 "$WL_TMP/wayland_client"

as_user "$WL_TMP/tolvani" --idle 3 2>"$WL_TMP/out/watcher.log" &
E2E_PIDS+=($!)

shown() { [ "$(saver_windows | grep -c '^xdg_shell 1 ')" -eq 2 ]; }
gone() { [ -z "$(saver_windows)" ]; }
wait_shown() {
  wait_for 60 shown || saver_fail "$1: no saver on both outputs: $(cat "$WL_TMP/out/watcher.log")"
  wait_covered
}
key_ends() {
  typed() {
    gone && return 0
    as_user wtype -s 1500 a 2>>"$WL_TMP/wtype.log" || true
    wait_for 2 gone
  }
  wait_for 60 typed || saver_fail "$1: a key did not end the saver"
}

wait_shown "idle"
key_ends "first show"
wait_shown "idle again"

# An inhibiting client starts while the saver shows; once a key has ended it, it stays away.
coproc INHIBIT { as_user "$WL_TMP/wayland_client" inhibit 2>"$WL_TMP/out/inhibitor.log"; }
# Kept apart: bash unsets INHIBIT_PID as soon as the coprocess has ended.
inhibit_pid=$INHIBIT_PID
E2E_PIDS+=($inhibit_pid)
read -r answer <&"${INHIBIT[0]}" || fail "the inhibitor failed: $(cat "$WL_TMP/out/inhibitor.log")"
[ "$answer" = inhibiting ] || fail "the inhibitor said $answer"
key_ends "before the inhibitor"
settle 9
gone || saver_fail "the saver showed while a client inhibited idleness"
eval "exec ${INHIBIT[1]}>&-"
wait "$inhibit_pid" || fail "the inhibitor did not end well"
wait_shown "the inhibitor gone"
key_ends "last show"
grep -q . "$WL_TMP/out/watcher.log" && fail "the watcher said: $(cat "$WL_TMP/out/watcher.log")"
echo "idle on sway: all checks passed"
