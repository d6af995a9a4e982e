#!/usr/bin/env bash
# The X server goes away under every mode that shows something: the saver, the preview, the
# show in a daemon's window and the settings dialog each end within seconds instead of
# spinning or hanging on a dead connection.
# Scenarios: saver settings daemon preview
source "$(dirname "$0")/lib.sh"
BIN=$1
HOSTBIN=$2
mkdir -p "$XDG_CONFIG_HOME/Tolvani_Saver"
# The fastest ticks, so that the show is busy drawing when the server dies.
printf '[Config]\nspeed=1\nnumber=3\nemode=8\n' >"$XDG_CONFIG_HOME/Tolvani_Saver/ScreenSaver.conf"

# Starts a fresh server, runs the mode given, kills the server once the mode shows itself,
# and checks that the program ends instead of spinning or hanging (the limit is generous: a
# loaded machine is slow, a hang is forever).
check_mode() {
  local name=$1 window=$2
  shift 2
  start_xvfb 640x480
  local xvfb=${E2E_PIDS[-1]}
  "$@" 2>"$E2E_TMP/$name.err" &
  local pid=$!
  E2E_PIDS+=($pid)
  if [ -n "$window" ]; then
    wait_window "$window" >/dev/null || fail "$name: no window"
  else
    # Drawing on the root window: the sayings are coloured.
    wait_for 60 coloured_on_screen || fail "$name: nothing drawn"
  fi
  kill -0 "$pid" 2>/dev/null || fail "$name ended before the server went away"
  kill -KILL "$xvfb"
  wait "$xvfb" 2>/dev/null || true
  wait_exit "$pid" 60 || {
    ps -o pid,stat,time,args -p "$pid" >&2 || true
    fail "$name still runs 60 s after the X server went away"
  }
  echo "$name: ended with status $E2E_STATUS after the X server went away"
}

coloured_on_screen() {
  [ "$(region_count 640 480 0 0 colour)" -gt 20 ]
}

scenario saver && check_mode saver ' ' "$BIN" /s
scenario settings && check_mode settings '『トルヴァニ』スクリーンセーバーの設定' "$BIN" /c
scenario daemon && check_mode daemon '' "$BIN" -root

if scenario preview; then
  start_xvfb 640x480
  xvfb=${E2E_PIDS[-1]}
  start_host 200 150
  "$BIN" /p "$HOST_ID" 2>"$E2E_TMP/preview.err" &
  pid=$!
  E2E_PIDS+=($pid)
  # The label's grey shadow is the preview's own.
  shadow_drawn() {
    [ "$(region_count 200 150 10 10 127,127,127)" -gt 0 ]
  }
  wait_for 60 shadow_drawn || fail "the preview drew nothing"
  kill -0 "$pid" 2>/dev/null || fail "the preview ended before the server went away"
  kill -KILL "$xvfb"
  wait "$xvfb" 2>/dev/null || true
  wait_exit "$pid" 60 || fail "the preview still runs 60 s after the X server went away"
  echo "preview: ended with status $E2E_STATUS after the X server went away"
fi
echo "x server gone: all checks passed"
