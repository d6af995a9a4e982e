#!/usr/bin/env bash
# The idle watcher on GNOME's compositor (mutter --headless, two virtual monitors, 2 s): it
# takes org.gnome.Mutter.IdleMonitor on the session bus, starts the saver when idle, a key
# typed through mutter's remote-desktop interface ends it, and idle again it starts it
# again; pictures of both monitors through mutter's screen cast and PipeWire show it over
# all of them, black with the show's colours on the first. Plain mutter serves no
# org.freedesktop.ScreenSaver, so the watcher does: an inhibitor held there keeps the saver
# away; released, it shows. The saver started by hand covers both monitors too, and a key
# ends it.
source "$(dirname "$0")/lib.sh"
BIN=$1
TOOLS=$(dirname "$2")
PROBE=$3
for program in mutter pipewire wireplumber gst-launch-1.0; do
  command -v "$program" >/dev/null || {
    echo "$program is not installed (scripts/setup.sh test): skipped"
    exit 77
  }
done

GN_TMP=$(mktemp -d)
# A name of this run's own: the cleanup must not end another run's mutter.
GN_DISPLAY=tolvani-gnome-$$
chmod 0755 "$GN_TMP"
GN_USER=$(id -un)
[ "$(id -u)" -eq 0 ] && GN_USER=nobody
mkdir -p "$GN_TMP/home"
mkdir -m 0700 "$GN_TMP/runtime"
chown "$GN_USER" "$GN_TMP/home" "$GN_TMP/runtime"
for f in "$BIN" "$TOOLS"/tolvani_{gnome_key,gnome_shot,inhibit_holder,wayland_client}; do
  cp "$f" "$GN_TMP/"
done
chmod 0755 "$GN_TMP"/tolvani*
# Started under the test's folder, where the cleanup finds them.
ln -s "$(command -v pipewire)" "$GN_TMP/pipewire"
ln -s "$(command -v wireplumber)" "$GN_TMP/wireplumber"
# The session: mutter on a bus of its own, whose address it leaves for the test, and PipeWire
# for its screen cast.
cat >"$GN_TMP/session.sh" <<SESSION
#!/bin/sh
echo "\$DBUS_SESSION_BUS_ADDRESS" >"$GN_TMP/runtime/bus.new" && mv "$GN_TMP/runtime/bus.new" "$GN_TMP/runtime/bus"
"$GN_TMP/pipewire" >"$GN_TMP/home/pipewire.log" 2>&1 &
"$GN_TMP/wireplumber" >"$GN_TMP/home/wireplumber.log" 2>&1 &
exec mutter --headless --wayland --no-x11 --wayland-display=$GN_DISPLAY \
  --virtual-monitor 1024x600 --virtual-monitor 800x600
SESSION
chmod 0755 "$GN_TMP/session.sh"
gnome_cleanup() {
  local status=$? pid
  if [ "$status" -ne 0 ]; then
    kill -0 "${GN_SESSION:-0}" 2>/dev/null || echo "mutter had ended before the cleanup" >&2
    echo "mutter said: $(tail -n 20 "$GN_TMP/mutter.log")" >&2
  fi
  # mutter itself, not its dbus-run-session, which then ends and takes its bus along.
  for pid in $(pgrep -u "$GN_USER" -f "^$GN_TMP/|^mutter --headless --wayland --no-x11 --wayland-display=$GN_DISPLAY --virtual" 2>/dev/null); do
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

# A magenta window full screen on each monitor, under everything the saver shows; kept until
# the test ends and closes its input.
exec 9> >(as_user "$GN_TMP/tolvani_wayland_client" backdrop >"$GN_TMP/home/backdrop.out" 2>&1)
wait_for 60 grep -qx shown "$GN_TMP/home/backdrop.out" ||
  fail "no backdrop: $(cat "$GN_TMP/home/backdrop.out")"

as_user "$GN_TMP/tolvani" --idle 2 2>"$GN_TMP/watcher.log" &
E2E_PIDS+=($!)
watcher_pid() { pgrep -u "$GN_USER" -f "^$GN_TMP/tolvani --idle" | head -n1; }
wait_for 60 eval '[ -n "$(watcher_pid)" ]' || fail "the watcher did not start"
watcher=$(watcher_pid)

IDLE_WATCHER=$watcher IDLE_LOG=$GN_TMP/watcher.log IDLE_KEY=(as_user "$GN_TMP/tolvani_gnome_key")
IDLE_SHOT=(as_user "$GN_TMP/tolvani_gnome_shot") IDLE_PICTURES=$GN_TMP/home
IDLE_OUTPUTS=(Meta-0 1024x600 Meta-1 800x600)
source "$(dirname "$0")/idle_lib.sh"

wait_shown "idle"
wait_covered "idle"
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
kill "$watcher"
wait_for 60 eval "! kill -0 $watcher 2>/dev/null" || fail "the watcher did not end on TERM"

# The saver started by hand, as a desktop's own idle service would.
as_user "$GN_TMP/tolvani" /s 2>"$GN_TMP/saver.log" &
saver=$!
by_hand() { SAVER=$(pgrep -u "$GN_USER" -f "^$GN_TMP/tolvani /s"); [ -n "$SAVER" ]; }
wait_for 60 by_hand || fail "the saver did not start"
wait_covered "by hand"
key_ends "by hand"
wait "$saver" || fail "the saver ended with $?: $(cat "$GN_TMP/saver.log")"
echo "idle on GNOME: all checks passed"
