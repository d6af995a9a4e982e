#!/usr/bin/env bash
# XScreenSaver's settings panel, used as a user uses it: "tolvani /c" stored サークル and
# 72-point letters; the user opens the panel in xscreensaver-settings, which shows
# 縦ストライプ and 12 points, chooses 縦ストライプ and saves. The daemon then runs what the
# panel showed, not what was stored. The daemon and the panel refuse to run as root, so they
# run as nobody; the panel reads its config files from /usr/share/xscreensaver/config only,
# so this test mounts a folder holding ours there, in a mount namespace of its own.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/xscreensaver_lib.sh"
BIN=$1
PROBE=$3
CONFIG_XML="$(dirname "$0")/../../res/install/tolvani.xml"
command -v xscreensaver-settings >/dev/null || fail "xscreensaver is not installed"
[ "$(id -u)" -eq 0 ] || fail "needs root: to run the daemon as nobody and mount its config folder"
start_xvfb 1280x1024 -ac

make_nobody_home "$BIN"
mkdir -p "$E2E_TMP/xss-config"
cp "$CONFIG_XML" "$E2E_TMP/xss-config/tolvani.xml"
printf '[Config]\nemode=3\nfontsize=72\n' >"$home/.config/Tolvani_Saver/ScreenSaver.conf"
# The line as a user writes it by hand: without the panel's -panel.
cat >"$home/.xscreensaver" <<EOT
timeout:	0:30:00
lock:		False
splash:		False
fade:		False
unfade:		False
mode:		one
selected:	0
programs:	"Tolvani" tolvani -root \n
EOT
chown -R nobody "$home"

start_daemon

# "unchanged": a chroot's root is no mount point whose propagation could be changed; where it
# is one, the namespace's mounts become its slaves, so that nothing reaches the system's. The
# mount goes when the program ends, in case it did reach it.
unshare -m --propagation unchanged bash -c '
  mount --make-rslave / 2>/dev/null
  mount --bind "$1" /usr/share/xscreensaver/config || exit 125
  shift
  "$@"
  status=$?
  umount -l /usr/share/xscreensaver/config
  exit $status' _ "$E2E_TMP/xss-config" runuser -u nobody -- env -i HOME="$home" \
  DISPLAY="$DISPLAY" PATH="$home/bin:/usr/bin:/bin" XDG_RUNTIME_DIR="$home/runtime" \
  xscreensaver-settings >"$E2E_TMP/settings.log" 2>&1 &
settings_pid=$!
E2E_PIDS+=($settings_pid)

title='^XScreenSaver: Tolvani Settings$'
windows() { xdotool search --onlyvisible --name "$title" 2>/dev/null || true; }
main_shown() { [ "$(windows | wc -l)" -ge 1 ]; }
wait_for 60 main_shown || fail "xscreensaver-settings did not open: $(cat "$E2E_TMP/settings.log")"
main=$(windows | head -n1)
screenshot() { screen_shot "$1"; }
# click_until WINDOW X Y LIMIT CONDITION...: clicks at X, Y in WINDOW again every few seconds
# until CONDITION holds (at most LIMIT seconds), for a window that may not take input yet
# when it first shows.
click_until() {
  local window=$1 x=$2 y=$3 limit=$4
  shift 4
  local deadline=$((SECONDS + limit))
  while :; do
    xdotool mousemove --window "$window" "$x" "$y" click 1 2>/dev/null || true
    if wait_for 5 "$@"; then return 0; fi
    [ "$SECONDS" -lt "$deadline" ] || return 1
  done
}
# Without a window manager the windows keep the places GTK gives them: the main window fills
# the screen's width at the top, and its "Settings..." button sits right of the preview.
dialog_shown() { [ "$(windows | wc -l)" -ge 2 ]; }
click_until "$main" 982 630 60 dialog_shown || fail "the panel did not open"
dialog=$(windows | grep -vx "$main" | head -n1)
# The panel opens beyond the screen's right edge; bring it in.
xdotool windowmove "$dialog" 100 100
moved() { xdotool getwindowgeometry "$dialog" | grep -q 'Position: 100,100'; }
wait_for 30 moved || fail "the panel could not be moved on screen"

# The transition's list, then its first entry, 縦ストライプ, then Save.
popup=
popup_open() {
  popup=$(xdotool search --onlyvisible --name '^xscreensaver-settings$' 2>/dev/null |
    while read -r w; do
      eval "$(xdotool getwindowgeometry --shell "$w")"
      [ "$HEIGHT" -gt 100 ] && echo "$w"
    done | head -n1)
  [ -n "$popup" ]
}
click_until "$dialog" 95 155 30 popup_open || fail "the list of transitions did not open"
popup_closed() { ! xdotool search --onlyvisible --name '^xscreensaver-settings$' 2>/dev/null |
  grep -qx "$popup"; }
click_until "$popup" 40 18 30 popup_closed || fail "the list of transitions did not close"

line=
saved() {
  line=$(grep -A1 '^programs:' "$home/.xscreensaver" | grep -o 'tolvani -root[^\\]*' | head -n1 |
    sed 's/[[:space:]]*$//')
  [ -n "$line" ] && [ "$line" != "tolvani -root" ]
}
click_until "$dialog" 563 382 60 saved || fail "the panel did not save the line: $(grep -A1 '^programs:' "$home/.xscreensaver")"
# 縦ストライプ and 12 points are the defaults: the panel writes nothing for them but -panel.
[ "$line" = "tolvani -root -panel" ] || fail "the panel wrote \"$line\""

# The panel's own preview runs the same line: close the program first, so that what shows
# next is the daemon's.
runuser_pid=$(pgrep -P "$settings_pid" -x runuser) || fail "no runuser under the mount's shell"
app_pid=$(pgrep -P "$runuser_pid") || fail "no xscreensaver-settings under runuser"
kill "$app_pid"
wait_exit "$settings_pid" 60 || fail "xscreensaver-settings did not end"
findmnt /usr/share/xscreensaver/config >/dev/null && fail "the private mount reached the system"
closed() { [ "$(windows | wc -l)" -eq 0 ]; }
wait_for 60 closed || fail "xscreensaver-settings left its windows"

as_nobody xscreensaver-command -activate >/dev/null 2>&1 || fail "the daemon did not take -activate"
running() { pgrep -u nobody -xf "tolvani -root -panel" >/dev/null; }
wait_for 90 running || fail "the daemon did not start the saver's line: $(cat "$E2E_TMP/daemon.log")"

# The show's rows of lit letters: at 12 points a band of rows is about 20 pixels tall, at the
# stored 72 points at least 90 (measured with --render at this size).
tallest=0
bands=0
letters_shown() {
  screenshot "$E2E_TMP/show.png" || return 1
  read -r bands tallest < <("$PROBE" "$E2E_TMP/show.png" bands 0 1279 |
    awk '{ h = $2 - $1 + 1; if (h > m) m = h } END { print NR + 0, m + 0 }')
  [ "$bands" -ge 2 ]
}
wait_for 120 letters_shown || fail "no sayings on the daemon's window"
[ "$tallest" -le 40 ] || fail "the letters are not the panel's 12 points: bands up to $tallest pixels"

as_nobody xscreensaver-command -exit >/dev/null 2>&1 || true
echo "xscreensaver panel: all checks passed ($bands bands, up to $tallest pixels)"
