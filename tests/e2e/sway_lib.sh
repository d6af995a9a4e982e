# Shared by the Wayland end-to-end scripts: a headless sway with two outputs and XWayland,
# run as an unprivileged user (sway refuses to run as root), and the saver started inside it
# the way a desktop starts programs. Source it after lib.sh, with BIN the saver and PROBE
# the picture probe; it starts sway.

# Everything sway and its clients touch lives here, readable by their user.
WL_TMP=$(mktemp -d)
chmod 0755 "$WL_TMP"
WL_USER=$(id -un)
[ "$(id -u)" -eq 0 ] && WL_USER=nobody
mkdir -p "$WL_TMP/home" "$WL_TMP/config/Tolvani_Saver" "$WL_TMP/out"
mkdir -m 0700 "$WL_TMP/runtime"
chown -R "$WL_USER" "$WL_TMP/home" "$WL_TMP/config" "$WL_TMP/out" "$WL_TMP/runtime"

WL_SWAY_PID=
sway_cleanup() {
  local pid
  for pid in $(pgrep -u "$WL_USER" -f "^$WL_TMP/|sway -c $WL_TMP/" 2>/dev/null); do
    kill "$pid" 2>/dev/null || true
  done
  # Sway's own wrapper ends by itself once sway has, taking down a private /dev/shm.
  [ -z "$WL_SWAY_PID" ] || wait "$WL_SWAY_PID" 2>/dev/null || true
  e2e_cleanup
  rm -rf "$WL_TMP"
}
trap sway_cleanup EXIT

# Wayland clients and sway share buffers through files in /dev/shm. A bare chroot has no
# tmpfs there and the folder is root's alone: each process then gets a private one of its
# own, in a mount namespace of its own, taken down when it ends.
WL_PRIVATE_SHM=
if [ "$(id -u)" -eq 0 ] && ! runuser -u "$WL_USER" -- test -w /dev/shm; then
  WL_PRIVATE_SHM=1
fi

# The sanitizer run's settings reach the saver through sway, which hands its environment to
# what it starts.
sanitizer_env_for "$WL_TMP"

# Runs a command as sway's user, with the session's environment.
as_user() {
  local env=(env -i PATH=/usr/bin:/bin HOME="$WL_TMP/home" XDG_RUNTIME_DIR="$WL_TMP/runtime"
    XDG_CONFIG_HOME="$WL_TMP/config" ${WAYLAND_DISPLAY:+WAYLAND_DISPLAY=$WAYLAND_DISPLAY}
    ${SWAYSOCK:+SWAYSOCK=$SWAYSOCK} "${SANITIZER_ENV[@]}")
  if [ "$(id -u)" -ne 0 ]; then
    "${env[@]}" "$@"
  elif [ -z "$WL_PRIVATE_SHM" ]; then
    runuser -u "$WL_USER" -- "${env[@]}" "$@"
  else
    # "unchanged": a chroot's root is no mount point whose propagation could be changed.
    unshare -m --propagation unchanged sh -c '
      mount -t tmpfs -o mode=1777,size=256m tmpfs /dev/shm || exit 125
      user=$1
      shift
      runuser -u "$user" -- "$@"
      status=$?
      umount -l /dev/shm
      exit $status' sh "$WL_USER" "${env[@]}" "$@"
  fi
}

# Starts sway with HEADLESS-1 1024x600 at 0,0 and HEADLESS-2 800x600 at 1024,0 on a magenta
# background, a colour the show never draws, so that anything left uncovered shows.
start_sway() {
  command -v sway >/dev/null || fail "sway is not installed (scripts/setup.sh installs it)"
  cp "$BIN" "$WL_TMP/tolvani"
  cat >"$WL_TMP/sway.conf" <<CONF
output HEADLESS-1 resolution 1024x600 position 0 0 bg #ff00ff solid_color
output HEADLESS-2 resolution 800x600 position 1024 0 bg #ff00ff solid_color
xwayland enable
CONF
  # The saver as sway starts it, its status and the moment it ended kept in out/.
  cat >"$WL_TMP/run-saver.sh" <<'RUN'
#!/bin/sh
out=$(dirname "$0")/out
"$(dirname "$0")/tolvani" "$@" >"$out/stdout" 2>"$out/stderr"
status=$?
date +%s%N >"$out/ended"
echo $status >"$out/status.new" && mv "$out/status.new" "$out/status"
RUN
  chmod 0755 "$WL_TMP/run-saver.sh" "$WL_TMP/tolvani"
  chmod 0644 "$WL_TMP/sway.conf"
  as_user env WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=2 WLR_LIBINPUT_NO_DEVICES=1 \
    WLR_RENDERER=pixman sway -c "$WL_TMP/sway.conf" >"$WL_TMP/sway.log" 2>&1 &
  WL_SWAY_PID=$!
  E2E_PIDS+=($!)
  sway_ready() {
    local socket ipc
    socket=$(find "$WL_TMP/runtime" -maxdepth 1 -name 'wayland-*' -type s -printf '%f\n' | head -n1)
    ipc=$(find "$WL_TMP/runtime" -maxdepth 1 -name 'sway-ipc.*' -type s | head -n1)
    [ -n "$socket" ] && [ -n "$ipc" ] || return 1
    export WAYLAND_DISPLAY=$socket SWAYSOCK=$ipc
    as_user swaymsg -t get_outputs >/dev/null 2>&1
  }
  wait_for 60 sway_ready || fail "sway did not start: $(tail -n 5 "$WL_TMP/sway.log")"
}

# Starts the saver inside sway with the given environment settings and arguments, e.g.
# saver_in_sway QT_QPA_PLATFORM=xcb /s
saver_in_sway() {
  local settings=()
  while [[ ${1:-} == *=* ]]; do settings+=("$1"); shift; done
  rm -f "$WL_TMP/out/status"
  as_user swaymsg exec "env ${settings[*]} $WL_TMP/run-saver.sh $*" >/dev/null ||
    fail "swaymsg exec failed"
}

saver_ended() { [ -e "$WL_TMP/out/status" ]; }

# Fails with what the saver said and what still runs of it.
saver_fail() {
  fail "$*
saver's messages: $(cat "$WL_TMP/out/stderr" 2>/dev/null)
still running: $(pgrep -a -u "$WL_USER" -f "$WL_TMP/" 2>/dev/null | grep -v 'sway -c' || true)
windows: $(saver_windows 2>&1)
seat: $(as_user swaymsg -t get_seats -r 2>&1 | jq -c '.[] | {focus, devices: [.devices[].name]}')
wtype: $(tail -n 3 "$WL_TMP/wtype.log" 2>/dev/null)"
}

# Waits up to $1 seconds (default 60) for the saver to end; its status in SAVER_STATUS.
wait_saver_end() {
  wait_for "${1:-60}" saver_ended || return 1
  SAVER_STATUS=$(cat "$WL_TMP/out/status")
}

# A screenshot of one output into $2.
output_shot() {
  as_user grim -o "$1" "$WL_TMP/out/shot.png" 2>>"$WL_TMP/grim.log" &&
    cp "$WL_TMP/out/shot.png" "$2"
}

# Waits until nothing of the background shows on either output, with screenshots of both in
# $E2E_TMP/first.png and second.png; fails when the saver ends meanwhile.
wait_covered() {
  UNCOVERED=unknown
  covered() {
    local first second
    saver_ended && fail "the saver ended at once with $(cat "$WL_TMP/out/status"):" \
      "$(cat "$WL_TMP/out/stderr")"
    output_shot HEADLESS-1 "$E2E_TMP/first.png" && output_shot HEADLESS-2 "$E2E_TMP/second.png" &&
      first=$("$PROBE" "$E2E_TMP/first.png" count 255 0 255) &&
      second=$("$PROBE" "$E2E_TMP/second.png" count 255 0 255) || return 1
    UNCOVERED=$((first + second))
    [ "$UNCOVERED" -eq 0 ]
  }
  wait_for 60 covered || fail "$UNCOVERED pixels of the background still show"
}

# The saver's windows in sway's tree, one line each: shell fullscreen_mode focused x y w h
# deco_height.
saver_windows() {
  as_user swaymsg -r -t get_tree | jq -r '.. | objects | select(.pid? and (.type == "con" or .type == "floating_con"))
    | "\(.shell) \(.fullscreen_mode) \(.focused) \(.rect.x) \(.rect.y) \(.rect.width) \(.rect.height) \(.deco_rect.height)"'
}

# Waits until one of the saver's windows has sway's keyboard focus.
wait_saver_focused() {
  saver_focused() { saver_windows | grep -q '^xdg_shell [0-9]* true '; }
  wait_for 60 saver_focused || saver_fail "no window of the saver has the keyboard focus"
}

# Types a key on a new virtual keyboard, once the seat has announced it to the clients, and
# again while the saver runs: on a loaded machine the client may bind the keyboard only after
# the first key has gone. Waits up to $1 seconds (default 60) for the end; the status in
# SAVER_STATUS.
key_until_end() {
  key_ended() {
    saver_ended && return 0
    as_user wtype -s 1500 a 2>>"$WL_TMP/wtype.log" || echo "wtype: status $?" >>"$WL_TMP/wtype.log"
    wait_for 2 saver_ended
  }
  wait_for "${1:-60}" key_ended || return 1
  SAVER_STATUS=$(cat "$WL_TMP/out/status")
}

start_sway
