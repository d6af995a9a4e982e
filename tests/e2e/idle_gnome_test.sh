#!/usr/bin/env bash
# The idle watcher on GNOME's compositor (mutter --headless, two virtual monitors, 2 s): it
# takes org.gnome.Mutter.IdleMonitor on the session bus, starts the saver when idle, a key
# typed through mutter's remote-desktop interface ends it, and idle again it starts it
# again. Plain mutter serves no org.freedesktop.ScreenSaver, so the watcher does: an
# inhibitor held there keeps the saver away; released, it shows.
source "$(dirname "$0")/lib.sh"
BIN=$1
TOOLS=$(dirname "$2")
command -v mutter >/dev/null || {
  echo "mutter is not installed (scripts/setup.sh test): skipped"
  exit 77
}

GN_TMP=$(mktemp -d)
# A display of this run's own: the clean-up ends the compositor by its command line, which
# must name no other run's on the same machine.
GN_DISPLAY=tolvani-gnome-$$
chmod 0755 "$GN_TMP"
GN_USER=$(id -un)
[ "$(id -u)" -eq 0 ] && GN_USER=nobody
mkdir -p "$GN_TMP/home"
mkdir -m 0700 "$GN_TMP/runtime"
chown "$GN_USER" "$GN_TMP/home" "$GN_TMP/runtime"
for f in "$BIN" "$TOOLS/tolvani_gnome_key" "$TOOLS/tolvani_inhibit_holder"; do cp "$f" "$GN_TMP/"; done
chmod 0755 "$GN_TMP"/tolvani*
# The session: mutter on a bus of its own, whose address it leaves for the test.
cat >"$GN_TMP/session.sh" <<SESSION
#!/bin/sh
echo "\$DBUS_SESSION_BUS_ADDRESS" >"$GN_TMP/runtime/bus.new" && mv "$GN_TMP/runtime/bus.new" "$GN_TMP/runtime/bus"
exec mutter --headless --wayland --no-x11 --wayland-display=$GN_DISPLAY \
  --virtual-monitor 1024x600 --virtual-monitor 800x600
SESSION
chmod 0755 "$GN_TMP/session.sh"
gnome_cleanup() {
  local pid
  # mutter itself, not its dbus-run-session, which then ends and takes its bus along.
  for pid in $(pgrep -u "$GN_USER" -f "^$GN_TMP/|^mutter --headless --wayland --no-x11 --wayland-display=$GN_DISPLAY( |$)" 2>/dev/null); do
    kill "$pid" 2>/dev/null || true
  done
  [ -z "${GN_SESSION:-}" ] || wait "$GN_SESSION" 2>/dev/null || true
  e2e_cleanup
  rm -rf "$GN_TMP"
}
trap gnome_cleanup EXIT

as_user() {
  local env=(env -i PATH=/usr/bin:/bin HOME="$GN_TMP/home" XDG_RUNTIME_DIR="$GN_TMP/runtime"
    ${GN_BUS:+DBUS_SESSION_BUS_ADDRESS=$GN_BUS} WAYLAND_DISPLAY=$GN_DISPLAY)
  if [ "$(id -u)" -ne 0 ]; then "${env[@]}" "$@"; else runuser -u "$GN_USER" -- "${env[@]}" "$@"; fi
}

as_user dbus-run-session -- "$GN_TMP/session.sh" >"$GN_TMP/mutter.log" 2>&1 &
GN_SESSION=$!
mutter_ready() {
  [ -S "$GN_TMP/runtime/$GN_DISPLAY" ] && [ -s "$GN_TMP/runtime/bus" ] || return 1
  GN_BUS=$(cat "$GN_TMP/runtime/bus")
  as_user gdbus call --session --dest org.gnome.Mutter.IdleMonitor \
    --object-path /org/gnome/Mutter/IdleMonitor/Core \
    --method org.gnome.Mutter.IdleMonitor.GetIdletime >/dev/null 2>&1
}
wait_for 60 mutter_ready || fail "mutter did not start: $(tail -n 5 "$GN_TMP/mutter.log")"

as_user "$GN_TMP/tolvani" --idle 2 2>"$GN_TMP/watcher.log" &
E2E_PIDS+=($!)
watcher_pid() { pgrep -u "$GN_USER" -f "^$GN_TMP/tolvani --idle" | head -n1; }
wait_for 60 eval '[ -n "$(watcher_pid)" ]' || fail "the watcher did not start"
watcher=$(watcher_pid)

IDLE_WATCHER=$watcher IDLE_LOG=$GN_TMP/watcher.log IDLE_KEY=(as_user "$GN_TMP/tolvani_gnome_key")
source "$(dirname "$0")/idle_lib.sh"

wait_shown "idle"
key_ends "first show"
wait_shown "idle again"

coproc HOLD { as_user "$GN_TMP/tolvani_inhibit_holder"; }
# Kept apart: bash unsets HOLD_PID as soon as the coprocess has ended.
hold_pid=$HOLD_PID
read -r cookie <&"${HOLD[0]}" || fail "the inhibitor got no cookie"
key_ends "before the inhibitor"
settle 6
[ -z "$(pgrep -P "$watcher")" ] || fail "the saver showed while an inhibitor held it off"
echo release >&"${HOLD[1]}"
read -r answer <&"${HOLD[0]}"
[ "$answer" = released ] || fail "UnInhibit: $answer"
eval "exec ${HOLD[1]}>&-"
wait "$hold_pid" || fail "the inhibitor did not end well"
wait_shown "released"
key_ends "last show"
kill -0 "$watcher" || fail "the watcher ended: $(cat "$GN_TMP/watcher.log")"
grep -q . "$GN_TMP/watcher.log" && fail "the watcher said: $(cat "$GN_TMP/watcher.log")"
echo "idle on GNOME: all checks passed"
