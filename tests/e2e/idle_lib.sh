# Shared by the idle watcher's tests on desktops where the saver is known as the watcher's
# child. Set IDLE_WATCHER (the watcher's pid), IDLE_LOG (its messages) and IDLE_KEY (the
# command that types a key) before use.

# Waits for the saver; its pid in SAVER. It must still run a moment later: a saver that
# found no display would end at once.
wait_shown() {
  started() { SAVER=$(pgrep -P "$IDLE_WATCHER" | head -n1); [ -n "$SAVER" ]; }
  wait_for 60 started || fail "$1: no saver: $(cat "$IDLE_LOG")"
  settle 1
  kill -0 "$SAVER" 2>/dev/null || fail "$1: the saver ended by itself"
}

# Types a key until the saver ends.
key_ends() {
  typed() {
    kill -0 "$SAVER" 2>/dev/null || return 0
    "${IDLE_KEY[@]}" 2>>"$IDLE_LOG.keys" || true
    wait_for 2 eval "! kill -0 $SAVER 2>/dev/null"
  }
  wait_for 60 typed || fail "$1: a key did not end the saver: $(tail -n 3 "$IDLE_LOG.keys")"
}
