#!/usr/bin/env bash
# The saver under the real XScreenSaver daemon, configured with it as its only program and
# activated by xscreensaver-command: the sayings appear on the daemon's window. The daemon
# refuses to run savers as root, so it runs as nobody.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/xscreensaver_lib.sh"
BIN=$1
command -v xscreensaver >/dev/null || fail "xscreensaver is not installed"
start_xvfb 800x600

make_nobody_home "$BIN"
# Stored: the slowest ticks. The options of the programs line, as the settings panel writes
# them, make the show fast enough to be seen within the wait below.
printf '[Config]\nspeed=301\nnumber=100\n' >"$home/.config/Tolvani_Saver/ScreenSaver.conf"
cat >"$home/.xscreensaver" <<EOT
timeout:	0:30:00
lock:		False
splash:		False
fade:		False
unfade:		False
mode:		one
selected:	0
programs:	"Tolvani" tolvani -root -speed 20 -number 3 -transition fade -no-relief \n
EOT
chown -R nobody "$home"

start_daemon
as_nobody xscreensaver-command -activate >/dev/null 2>&1 || fail "the daemon did not take -activate"

# The sayings are coloured; the daemon's own blanking is black.
coloured_pixels() {
  region_count 800 600 0 0 colour+sum:150
}
coloured=0
saying_shown() {
  coloured=$(coloured_pixels)
  [ "$coloured" -gt 50 ]
}
wait_for 90 saying_shown || true
pgrep -u nobody -f 'tolvani -root -speed 20 -number 3 -transition fade -no-relief' >/dev/null ||
  fail "the daemon did not start the saver with the panel's options: $(cat "$E2E_TMP/daemon.log")"
[ "$coloured" -gt 50 ] || fail "no sayings on the daemon's window ($coloured coloured pixels)"

as_nobody xscreensaver-command -exit >/dev/null 2>&1 || true

# The README's recipes, followed as a user follows them: the daemon merges its own list of
# hacks into the user's and runs one of them at random unless the file selects one.
src=$(cd "$(dirname "$0")/../.." && pwd)
recipe=(
  'mode:      one'
  'selected:  0'
  'programs:  "Tolvani"  tolvani -root -panel  \n'
)
for line in "${recipe[@]}"; do
  grep -qxF "      $line" "$src/README.md" || fail "the README does not give the line: $line"
done
daemon_ended() { ! kill -0 "$daemon_pid" 2>/dev/null; }
# This test's copy of the saver: other tests run theirs as nobody too.
saver_running() {
  local pid
  for pid in $(pgrep -u nobody -x tolvani); do
    [ "$(readlink "/proc/$pid/exe")" = "$home/bin/tolvani" ] && return 0
  done
  return 1
}
saver_gone() { ! saver_running; }
wait_for 60 daemon_ended || fail "the daemon did not exit"
# Starts the daemon on the home's ~/.xscreensaver, activates it, and waits for the saver.
check_saver_selected() {
  local label=$1
  chown nobody "$home/.xscreensaver"
  start_daemon "$label"
  as_nobody xscreensaver-command -activate >/dev/null 2>&1 || fail "$label: no -activate"
  wait_for 90 saver_running ||
    fail "$label: the daemon runs another hack: $(pgrep -a -u nobody | grep -v xscreensaver)"
  as_nobody xscreensaver-command -exit >/dev/null 2>&1 || true
  wait_for 60 daemon_ended || fail "$label: the daemon did not exit"
  wait_for 60 saver_gone || fail "$label: the saver outlived the daemon"
}

# A new file: the recipe's three lines alone.
printf '%s\n' "${recipe[@]}" >"$home/.xscreensaver"
check_saver_selected "a new ~/.xscreensaver"

# A file that exists, as xscreensaver-settings leaves it: random mode over Debian's own list.
# The README's edit: the saver's line first in the list, mode one, the first one selected.
{
  printf 'timeout:\t0:30:00\nlock:\t\tFalse\nsplash:\t\tFalse\nmode:\t\trandom\nselected:\t-1\n'
  awk '/^\*programs:/ { list = 1 } list { sub(/^\*/, ""); print; if (!/\\$/) exit }' \
    /etc/X11/app-defaults/XScreenSaver
} >"$home/.xscreensaver"
[ "$(grep -c -- '--root' "$home/.xscreensaver")" -gt 100 ] || fail "no list of hacks to start from"
sed -i -e 's/^mode:.*/mode:\t\tone/' -e 's/^selected:.*/selected:\t0/' \
  -e '/^programs:/a\  "Tolvani"  tolvani -root -panel  \\n\\' "$home/.xscreensaver"
check_saver_selected "an existing ~/.xscreensaver"
echo "xscreensaver: all checks passed"
