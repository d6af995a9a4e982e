#!/usr/bin/env bash
# The idle watcher on KDE Plasma's compositor (kwin_wayland --virtual, two outputs, 2 s):
# it takes ext_idle_notifier_v1, starts the saver when idle, a key typed through KWin's
# fake-input protocol ends it, and idle again it starts it again.
#
# KWin runs as an unprivileged user. Its program carries a file capability that this kind of
# sandbox refuses to run, and a copy elsewhere will not load KWin's own Qt platform, which
# insists on its installed path: the copy is bound over that path in a mount namespace of
# its own, which needs root.
source "$(dirname "$0")/lib.sh"
BIN=$1
CLIENT=$(dirname "$2")/tolvani_wayland_client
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
chmod 0755 "$KDE_TMP"
mkdir -p "$KDE_TMP/home"
mkdir -m 0700 "$KDE_TMP/runtime"
chown nobody "$KDE_TMP/home" "$KDE_TMP/runtime"
cp "$KWIN" "$KDE_TMP/kwin_wayland"
cp "$BIN" "$KDE_TMP/tolvani"
cp "$CLIENT" "$KDE_TMP/wayland_client"
chmod 0755 "$KDE_TMP/kwin_wayland" "$KDE_TMP/tolvani" "$KDE_TMP/wayland_client"
kde_cleanup() {
  local pid
  # KWin itself, not its dbus-run-session, which then ends and takes its bus along.
  for pid in $(pgrep -u nobody -f "^$KDE_TMP/|^$KWIN --virtual .*--socket tolvani-kde" 2>/dev/null); do
    kill "$pid" 2>/dev/null || true
  done
  [ -z "${KDE_SESSION:-}" ] || wait "$KDE_SESSION" 2>/dev/null || true
  e2e_cleanup
  rm -rf "$KDE_TMP"
}
trap kde_cleanup EXIT

as_nobody() {
  runuser -u nobody -- env -i PATH=/usr/bin:/bin HOME="$KDE_TMP/home" \
    XDG_RUNTIME_DIR="$KDE_TMP/runtime" "$@"
}

unshare -m --propagation private sh -c '
  mount --bind "$1" "$2" || exit 125
  shift 2
  exec "$@"' sh "$KDE_TMP/kwin_wayland" "$KWIN" \
  runuser -u nobody -- env -i PATH=/usr/bin:/bin HOME="$KDE_TMP/home" \
  XDG_RUNTIME_DIR="$KDE_TMP/runtime" KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 \
  dbus-run-session -- "$KWIN" --virtual --width 1024 --height 600 --output-count 2 \
  --socket tolvani-kde --no-lockscreen >"$KDE_TMP/kwin.log" 2>&1 &
# Not killed with the others: a signal to it would end dbus-run-session before its bus.
KDE_SESSION=$!
wait_for 60 test -S "$KDE_TMP/runtime/tolvani-kde" ||
  fail "KWin did not start: $(tail -n 5 "$KDE_TMP/kwin.log")"

as_nobody WAYLAND_DISPLAY=tolvani-kde "$KDE_TMP/tolvani" --idle 2 2>"$KDE_TMP/watcher.log" &
E2E_PIDS+=($!)
watcher_pid() { pgrep -u nobody -f "^$KDE_TMP/tolvani --idle" | head -n1; }
wait_for 60 eval '[ -n "$(watcher_pid)" ]' || fail "the watcher did not start"
watcher=$(watcher_pid)

IDLE_WATCHER=$watcher IDLE_LOG=$KDE_TMP/watcher.log IDLE_KEY=(as_nobody WAYLAND_DISPLAY=tolvani-kde "$KDE_TMP/wayland_client" key)
source "$(dirname "$0")/idle_lib.sh"

wait_shown "idle"
key_ends "first show"
wait_shown "idle again"
key_ends "second show"
kill -0 "$watcher" || fail "the watcher ended: $(cat "$KDE_TMP/watcher.log")"
grep -q . "$KDE_TMP/watcher.log" && fail "the watcher said: $(cat "$KDE_TMP/watcher.log")"
echo "idle on KDE: all checks passed"
