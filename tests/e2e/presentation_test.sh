#!/usr/bin/env bash
# The picture reaches the screen with and without MIT-SHM (as on a remote display): in full
# screen (/s) and in the root window (-root), the show's text appears on a black screen.
# Scenarios: with-shm without-shm
source "$(dirname "$0")/lib.sh"
BIN=$1
mkdir -p "$XDG_CONFIG_HOME/Tolvani_Saver"
printf '[Config]\nspeed=20\n' >"$XDG_CONFIG_HOME/Tolvani_Saver/ScreenSaver.conf"

# Waits until some pixels of the screen are neither black nor white; the count of black ones
# in SHOWN_BLACK.
show_lit() {
  local lit
  read -r lit SHOWN_BLACK < <(region_count 640 480 0 0 'not:0,0,0+not:255,255,255' 0,0,0) &&
    [ "$lit" -gt 20 ]
}
wait_for_show() { wait_for 90 show_lit; }

run_case() {
  local label=$1
  shift
  "$BIN" "$@" &
  local pid=$!
  E2E_PIDS+=($pid)
  wait_for_show || fail "$label: nothing of the show on the screen"
  # The screen is black around the text: the white root is covered everywhere.
  [ "$SHOWN_BLACK" -gt 250000 ] || fail "$label: only $SHOWN_BLACK black pixels"
  kill -TERM $pid
  wait_exit $pid || fail "$label: SIGTERM did not end the saver"
}

for shm in with without; do
  scenario $shm-shm || continue
  extra=()
  [ $shm = without ] && extra=(-extension MIT-SHM)
  start_xvfb 640x480 -wr "${extra[@]}"
  xpid=${E2E_PIDS[-1]}
  run_case "/s $shm MIT-SHM" /s
  run_case "-root $shm MIT-SHM" -root
  kill "$xpid"
  wait "$xpid" 2>/dev/null || true
done
echo "presentation: all checks passed"
