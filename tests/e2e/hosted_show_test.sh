#!/usr/bin/env bash
# The show inside a window handed over the way screen-saver daemons do it: drawn at the
# window's size, deaf to input, following a resize, ended by SIGTERM or by the window's end.
source "$(dirname "$0")/lib.sh"
BIN=$1
HOSTBIN=$2
start_xvfb 800x600 -wr
mkdir -p "$XDG_CONFIG_HOME/Tolvani_Saver"
# Fast ticks, one saying per screen: writing and wiping both happen within seconds.
printf '[Config]\nspeed=20\nnumber=2\nemode=8\n' >"$XDG_CONFIG_HOME/Tolvani_Saver/ScreenSaver.conf"

# Not black and not the host's white: something of the show is there.
show_pixels() {
  region_count "$1" "$2" 10 10 'not:0,0,0+not:255,255,255'
}

for bad in "-root -window-id" "-root -window-id xyz" "-root --bogus" "-window-id 0x0"; do
  set +e
  # shellcheck disable=SC2086
  timeout 120 "$BIN" $bad 2>/dev/null
  status=$?
  set -e
  [ $status -ne 0 ] && [ $status -ne 124 ] || fail "'$bad' ended with $status"
done

start_host 320 240
"$BIN" -root -window-id "$(printf '0x%x' "$HOST_ID")" &
pid=$!
E2E_PIDS+=($pid)
black_pixels() { region_count "$1" "$2" 10 10 0,0,0; }
wait_for 60 eval '[ "$(show_pixels 320 240)" -gt 0 ]' || fail "nothing of the show in the host window"
wait_for 60 eval '[ "$(black_pixels 320 240)" -gt 50000 ]' ||
  fail "the host window is not covered ($(black_pixels 320 240) black pixels)"

xdotool mousemove 100 100 mousemove 150 120 click 1 key a
host_command resize 400 300
wait_for 60 eval '[ "$(black_pixels 400 300)" -gt 90000 ]' ||
  fail "the show did not follow the resize ($(black_pixels 400 300) black pixels)"
# The input came before the resize, which the show has taken: it did not end the show.
kill -0 $pid 2>/dev/null || fail "input or a resize ended the show"

kill -TERM $pid
wait_exit $pid || fail "SIGTERM did not end the show"
[ "$E2E_STATUS" -eq 0 ] || fail "SIGTERM: status $E2E_STATUS"

# Mapped again, the host shows its own white until the next show draws.
host_command remap

# The window from the environment, in decimal as xsecurelock gives it; its end ends the run.
XSCREENSAVER_WINDOW=$HOST_ID "$BIN" --root &
pid=$!
E2E_PIDS+=($pid)
wait_for 60 eval '[ "$(show_pixels 400 300)" -gt 0 ]' || fail "nothing drawn into XSCREENSAVER_WINDOW"
host_command destroy
wait_exit $pid || fail "the show did not end with its window"
[ "$E2E_STATUS" -eq 0 ] || fail "window gone: status $E2E_STATUS"
echo "hosted show: all checks passed"
