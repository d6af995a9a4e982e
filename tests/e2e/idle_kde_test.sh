#!/usr/bin/env bash
# The idle watcher on KDE Plasma's compositor (kwin_wayland --virtual, two outputs, 2 s):
# it takes ext_idle_notifier_v1, starts the saver when idle, which covers both outputs (KWin's
# pictures of them: black, with the show's colours on the first), a key typed through KWin's
# fake-input protocol ends it, and idle again it starts it again. A window that holds a
# zwp_idle_inhibitor_v1 keeps it away; when that window is gone, it shows. The saver started
# by hand covers both outputs too, and a move of the pointer ends it.
#
# KWin runs as an unprivileged user. Its program carries a file capability that this kind of
# sandbox refuses to run, and a copy elsewhere will not load KWin's own Qt platform, which
# insists on its installed path: the copy is bound over that path in a mount namespace of
# its own, which needs root.
source "$(dirname "$0")/lib.sh"
BIN=$1
TOOLS=$(dirname "$2")
PROBE=$3
KWIN=$(command -v kwin_wayland || true)
[ -n "$KWIN" ] || {
  echo "kwin_wayland is not installed (scripts/setup.sh test): skipped"
  exit 77
}
[ "$(id -u)" -eq 0 ] || {
  echo "KWin's copy can only be bound over its path as root: skipped"
  exit 77
}

KDE_TMP=$(mktemp -d)
# A name of this run's own: the cleanup must not end another run's KWin.
KDE_SOCKET=tolvani-kde-$$
chmod 0755 "$KDE_TMP"
mkdir -p "$KDE_TMP/home"
mkdir -m 0700 "$KDE_TMP/runtime"
chown nobody "$KDE_TMP/home" "$KDE_TMP/runtime"
cp "$KWIN" "$KDE_TMP/kwin_wayland"
cp "$BIN" "$KDE_TMP/tolvani"
cp "$TOOLS/tolvani_wayland_client" "$KDE_TMP/wayland_client"
cp "$TOOLS/tolvani_kde_shot" "$KDE_TMP/kde_shot"
chmod 0755 "$KDE_TMP/kwin_wayland" "$KDE_TMP/tolvani" "$KDE_TMP/wayland_client" "$KDE_TMP/kde_shot"
# The session: KWin on a bus of its own, whose address it leaves for the test.
cat >"$KDE_TMP/session.sh" <<SESSION
#!/bin/sh
echo "\$DBUS_SESSION_BUS_ADDRESS" >"$KDE_TMP/runtime/bus.new" && mv "$KDE_TMP/runtime/bus.new" "$KDE_TMP/runtime/bus"
exec "$KWIN" --virtual --width 1024 --height 600 --output-count 2 --socket $KDE_SOCKET \
  --no-lockscreen
SESSION
chmod 0755 "$KDE_TMP/session.sh"
kde_cleanup() {
  local status=$? pid
  if [ "$status" -ne 0 ]; then
    kill -0 "${KDE_SESSION:-0}" 2>/dev/null || echo "KWin had ended before the cleanup" >&2
    echo "KWin said: $(tail -n 20 "$KDE_TMP/kwin.log")" >&2
  fi
  # KWin itself, not its dbus-run-session, which then ends and takes its bus along.
  for pid in $(pgrep -u nobody -f "^$KDE_TMP/|^$KWIN --virtual .*--socket $KDE_SOCKET --no-lockscreen" 2>/dev/null); do
    kill "$pid" 2>/dev/null || true
  done
  [ -z "${KDE_SESSION:-}" ] || wait "$KDE_SESSION" 2>/dev/null || true
  e2e_cleanup
  rm -rf "$KDE_TMP"
}
trap kde_cleanup EXIT

# The sanitizer run's settings go along to the watcher, the saver and the test's clients.
sanitizer_env_for "$KDE_TMP"
as_nobody() {
  runuser -u nobody -- env -i PATH=/usr/bin:/bin HOME="$KDE_TMP/home" \
    XDG_RUNTIME_DIR="$KDE_TMP/runtime" ${KDE_BUS:+DBUS_SESSION_BUS_ADDRESS=$KDE_BUS} \
    WAYLAND_DISPLAY=$KDE_SOCKET "${SANITIZER_ENV[@]}" "$@"
}

unshare -m --propagation private sh -c '
  mount --bind "$1" "$2" || exit 125
  shift 2
  exec "$@"' sh "$KDE_TMP/kwin_wayland" "$KWIN" \
  runuser -u nobody -- env -i PATH=/usr/bin:/bin HOME="$KDE_TMP/home" \
  XDG_RUNTIME_DIR="$KDE_TMP/runtime" KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 \
  KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 dbus-run-session -- "$KDE_TMP/session.sh" \
  >"$KDE_TMP/kwin.log" 2>&1 &
# Not killed with the others: a signal to it would end dbus-run-session before its bus.
KDE_SESSION=$!
kwin_ready() {
  [ -S "$KDE_TMP/runtime/$KDE_SOCKET" ] && [ -s "$KDE_TMP/runtime/bus" ] || return 1
  KDE_BUS=$(cat "$KDE_TMP/runtime/bus")
  as_nobody gdbus introspect --session --dest org.kde.KWin --object-path /org/kde/KWin/ScreenShot2 \
    2>/dev/null | grep -q CaptureScreen
}
wait_for 60 kwin_ready || fail "KWin did not start: $(tail -n 5 "$KDE_TMP/kwin.log")"

# A magenta window full screen on each output, under everything the saver shows.
# Kept until the test ends and closes its input.
exec 9> >(as_nobody "$KDE_TMP/wayland_client" backdrop >"$KDE_TMP/backdrop.out" 2>&1)
wait_for 60 grep -qx shown "$KDE_TMP/backdrop.out" || fail "no backdrop: $(cat "$KDE_TMP/backdrop.out")"

as_nobody "$KDE_TMP/tolvani" --idle 2 2>"$KDE_TMP/watcher.log" &
E2E_PIDS+=($!)
watcher_pid() { pgrep -u nobody -f "^$KDE_TMP/tolvani --idle" | head -n1; }
wait_for 60 eval '[ -n "$(watcher_pid)" ]' || fail "the watcher did not start"
watcher=$(watcher_pid)

IDLE_WATCHER=$watcher IDLE_LOG=$KDE_TMP/watcher.log IDLE_KEY=(as_nobody "$KDE_TMP/wayland_client" key)
IDLE_SHOT=(as_nobody "$KDE_TMP/kde_shot") IDLE_PICTURES=$KDE_TMP/home
IDLE_OUTPUTS=(Virtual-0 1024x600 Virtual-1 1024x600)
source "$(dirname "$0")/idle_lib.sh"

wait_shown "idle"
wait_covered "idle"
key_ends "first show"
wait_shown "idle again"

# An inhibiting window opens while the saver shows; once a key has ended it, it stays away.
coproc INHIBIT { as_nobody "$KDE_TMP/wayland_client" inhibit window 2>"$KDE_TMP/inhibitor.log"; }
# Kept apart: bash unsets INHIBIT_PID as soon as the coprocess has ended.
inhibit_pid=$INHIBIT_PID
E2E_PIDS+=($inhibit_pid)
read -r answer <&"${INHIBIT[0]}" || fail "the inhibitor failed: $(cat "$KDE_TMP/inhibitor.log")"
[ "$answer" = inhibiting ] || fail "the inhibitor said $answer"
key_ends "before the inhibitor"
settle 6
[ -z "$(pgrep -P "$watcher")" ] || fail "the saver showed while a window inhibited idleness"
eval "exec ${INHIBIT[1]}>&-"
wait "$inhibit_pid" || fail "the inhibitor did not end well: $(cat "$KDE_TMP/inhibitor.log")"
wait_shown "the inhibitor gone"
key_ends "last show"
kill -0 "$watcher" || fail "the watcher ended: $(cat "$KDE_TMP/watcher.log")"
grep -q . "$KDE_TMP/watcher.log" && fail "the watcher said: $(cat "$KDE_TMP/watcher.log")"
kill "$watcher"
wait_for 60 eval "! kill -0 $watcher 2>/dev/null" || fail "the watcher did not end on TERM"

# The saver started by hand, as a desktop's own idle service would.
as_nobody "$KDE_TMP/tolvani" /s 2>"$KDE_TMP/saver.log" &
saver=$!
by_hand() { SAVER=$(pgrep -u nobody -f "^$KDE_TMP/tolvani /s"); [ -n "$SAVER" ]; }
wait_for 60 by_hand || fail "the saver did not start"
wait_covered "by hand"
# A move of the pointer ends it as a key does.
IDLE_KEY=(as_nobody "$KDE_TMP/wayland_client" move)
key_ends "by hand, the pointer moved"
wait "$saver" || fail "the saver ended with $?: $(cat "$KDE_TMP/saver.log")"
echo "idle on KDE: all checks passed"
