# Shared by the lock's end-to-end scripts: the real binary with the system flag set, PAM
# through pam_wrapper and a test service of its own (pam_matrix, a password file here), under
# the script's own X server. Another client, the key probe, owns a window with the focus and
# tells which keys reach it and whether it could grab. Source it with the script's arguments
# (the binary, the host window's binary), then call start_lock_display.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
BIN=$1
HOSTBIN=$2
PROBE=$(dirname "$HOSTBIN")/tolvani_key_probe
# The PAM module of the tests that fails on purpose (crash, hang, exit, _exit).
FAULTY_PAM=$(dirname "$HOSTBIN")/pam/tolvani_pam_faulty.so
PROMPT='パスワードの確認'

pkg-config --exists pam_wrapper || fail "pam_wrapper is not installed"

# pam_wrapper gives each process that loads it a folder /tmp/pam.X, one of 62 names, and gives
# up when all are taken; a process killed (as these tests kill them) leaves its folder behind.
# The folders of processes that are gone are removed, before and after the test, so that the
# names stay free for the tests that run at the same time. A process killed before it wrote
# its pid leaves a folder without one (pam_wrapper's own cleaning stops at such a folder): it
# goes once it is a minute old, which a folder still being set up never is.
clean_pam_wrapper_folders() {
  local folder pid
  for folder in /tmp/pam.?; do
    [ -d "$folder" ] && [ -O "$folder" ] || continue
    pid=$(cat "$folder/pid" 2>/dev/null) || pid=
    case $pid in
      '' | *[!0-9]*)
        [ -n "$(find "$folder" -maxdepth 0 -mmin +1)" ] && rm -rf "$folder"
        continue
        ;;
    esac
    kill -0 "$pid" 2>/dev/null || rm -rf "$folder"
  done
}
clean_pam_wrapper_folders
lock_cleanup() {
  e2e_cleanup
  clean_pam_wrapper_folders
}
trap lock_cleanup EXIT
mkdir -p "$XDG_CONFIG_DIRS/Tolvani_Saver" "$E2E_TMP/pam" "$E2E_TMP/no-pam"
FLAG_FILE=$XDG_CONFIG_DIRS/Tolvani_Saver/ScreenSaver.conf
printf '[desktop]\nScreenSaveUsePassword=1\n' >"$FLAG_FILE"
matrix=$(pkg-config --variable=modules pam_wrapper)/pam_matrix.so
printf 'auth required %s passdb=%s\naccount required %s passdb=%s\n' \
  "$matrix" "$E2E_TMP/passdb" "$matrix" "$E2E_TMP/passdb" >"$E2E_TMP/pam/tolvani"
echo "$(id -un):right-secret:tolvani" >"$E2E_TMP/passdb"

# pam_service NAME AUTH-LINE: a service folder whose "tolvani" checks with AUTH-LINE; prints it.
pam_service() {
  mkdir -p "$E2E_TMP/$1"
  printf '%s\naccount required %s passdb=%s\n' "$2" "$matrix" "$E2E_TMP/passdb" \
    >"$E2E_TMP/$1/tolvani"
  echo "$E2E_TMP/$1"
}

# Runs the saver in the background with PAM from the service folder $1; its pid in SAVER.
start_saver() {
  LD_PRELOAD=libpam_wrapper.so PAM_WRAPPER=1 PAM_WRAPPER_SERVICE_DIR=$1 \
    "$BIN" /s 2>"$E2E_TMP/saver.err" &
  SAVER=$!
  E2E_PIDS+=($SAVER)
}

# start_lock_display [WxH] [Xvfb options...]: the X server and, on it, the key probe, which
# talks on descriptors 7 and 8.
start_lock_display() {
  start_xvfb "$@"
  mkfifo "$E2E_TMP/probe.in" "$E2E_TMP/probe.out"
  "$PROBE" "$E2E_TMP/keys" <"$E2E_TMP/probe.in" >"$E2E_TMP/probe.out" &
  E2E_PIDS+=($!)
  exec 7>"$E2E_TMP/probe.in" 8<"$E2E_TMP/probe.out"
  read -r -t 10 probe_window <&8 || fail "the key probe did not start"
}

# Sends a command to the probe and prints its answer.
probe() {
  echo "$1" >&7
  local reply
  read -r -t 10 reply <&8 || fail "the key probe does not answer '$1'"
  echo "$reply"
}

keys_seen() { wc -l <"$E2E_TMP/keys"; }

focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

# The lock's windows are inside the Composite overlay window, where xdotool does not look: the
# probe finds them. lock_window NAME prints the first viewable window named NAME, if any.
lock_window() {
  local ids
  ids=$(probe "find $1")
  [ -n "$ids" ] && echo "${ids%% *}"
}
# wait_lock_window NAME [LIMIT]: waits for it and prints it.
wait_lock_window() {
  local id=
  found_lock_window() { id=$(lock_window "$1"); }
  wait_for "${2:-60}" found_lock_window "$1" || return 1
  echo "$id"
}
lock_window_gone() { [ -z "$(lock_window "$1")" ]; }
# The covers (inside the overlay window) and the overlay window itself.
cover_windows() { probe covers; }
covered() { [ "$(probe covers | wc -w)" -gt 1 ]; }

# lock_window_geometry ID: X, Y (on the screen), WIDTH and HEIGHT of the window. (xdotool counts a
# child window's place twice.)
lock_window_geometry() {
  local info
  info=$(xwininfo -id "$1" 2>/dev/null) || return 1
  X=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info")
  Y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")
  WIDTH=$(awk '/Width:/ {print $2}' <<<"$info")
  HEIGHT=$(awk '/Height:/ {print $2}' <<<"$info")
  [ -n "$X" ] && [ -n "$HEIGHT" ]
}

# Mapped is not yet painted, nor taking keys: the window's pixels show.
window_painted() {
  local g w
  w=$(lock_window "$1") || return 1
  lock_window_geometry "$w" || return 1
  [ "$(region_pixels "$WIDTH" "$HEIGHT" "$X" "$Y" | awk '$3 + $4 + $5 > 0' | wc -l)" -gt $((WIDTH * HEIGHT / 2)) ]
}
prompt_painted() { window_painted "$PROMPT"; }

# Brings the prompt up with a key when none is, and waits until it takes keys.
prompt_ready() {
  lock_window "$PROMPT" >/dev/null || xdotool key c
  local prompt
  prompt=$(wait_lock_window "$PROMPT" 10) || return 1
  wait_for 10 prompt_painted || return 1
  wait_for 10 focused "$prompt"
}

# Types the right password into the prompt and waits for the saver to end. Typed again should
# a key have been lost to a prompt not yet taking input: a lost key makes the password wrong,
# the prompt closes, and the saver goes on.
right_password_ends_saver() {
  prompt_ready || return 1
  xdotool type --delay 20 right-secret
  xdotool key Return
  wait_exit $SAVER 10
}

# The right password ends the saver, with 0.
unlock() {
  wait_for 120 right_password_ends_saver || fail "the right password did not end the saver $1"
  [ "$E2E_STATUS" -eq 0 ] || fail "the saver ended with $E2E_STATUS after the right password $1"
}

# Waits until another client can no longer grab keyboard and pointer.
locked() {
  kill -0 $SAVER 2>/dev/null || fail "the saver ended before it locked: $(cat "$E2E_TMP/saver.err")"
  [ "$(probe try)" = "keyboard 1 pointer 1" ]
}
wait_locked() {
  wait_for 60 locked || fail "the saver does not hold keyboard and pointer"
}
grabbed() { [ "$(probe try)" = "keyboard 1 pointer 1" ]; }
not() { ! "$@"; }

# Ends a locked saver with SIGTERM: 143, never 0.
end_locked_saver() {
  kill -TERM $SAVER
  wait_exit $SAVER || fail "SIGTERM did not end the saver $1"
  [ "$E2E_STATUS" -eq 143 ] || fail "SIGTERM ended the locked saver $1 with $E2E_STATUS"
}

# The probe's white window (120x80 at 20,20) shows: more than half of it is white (the show's
# sayings may have white in them, but never so much).
probe_shows() {
  [ "$(region_pixels 120 80 20 20 | awk '$3 == 255 && $4 == 255 && $5 == 255' | wc -l)" -gt 4800 ]
}
