# Shared by the idle watcher's tests on desktops where the saver is known as the watcher's
# child. Set IDLE_WATCHER (the watcher's pid), IDLE_LOG (its messages) and IDLE_KEY (the
# command that types a key) before use; for pictures, PROBE, IDLE_SHOT (the command that takes
# one: OUTPUT FILE), IDLE_PICTURES (a folder it can write) and IDLE_OUTPUTS (pairs of an
# output's name and its size, the first output first).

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

# Waits until pictures of every output show the saver (SAVER) over all of it: nothing of the
# magenta backdrop, the show's colours on the first output and only black on the others.
# Fails when the saver ends meanwhile.
wait_covered() {
  SHOWN=unknown
  covered() {
    kill -0 "$SAVER" 2>/dev/null || fail "$1: the saver ended: $(cat "$IDLE_LOG")"
    local i output picture size magenta black lit good=1
    SHOWN=
    for ((i = 0; i < ${#IDLE_OUTPUTS[@]}; i += 2)); do
      output=${IDLE_OUTPUTS[i]}
      picture=$IDLE_PICTURES/$output.png
      rm -f "$picture"
      "${IDLE_SHOT[@]}" "$output" "$picture" 2>>"$IDLE_LOG.shots" || return 1
      size=$("$PROBE" "$picture" size)
      magenta=$("$PROBE" "$picture" count 255 0 255)
      black=$("$PROBE" "$picture" count 0 0 0)
      lit=$("$PROBE" "$picture" bands 0 "${size%x*}" | wc -l)
      SHOWN+="$output: $size, $magenta magenta, $black black, $lit lit bands; "
      [ "$size" = "${IDLE_OUTPUTS[i + 1]}" ] && [ "$magenta" -eq 0 ] || good=
      if [ "$i" -eq 0 ]; then
        [ "$lit" -gt 0 ] || good=
      else
        [ "$black" -eq $((${size%x*} * ${size#*x})) ] || good=
      fi
    done
    [ -n "$good" ]
  }
  wait_for 60 covered "$1" ||
    fail "$1: the saver does not cover every output: $SHOWN $(tail -n 3 "$IDLE_LOG.shots")"
}
