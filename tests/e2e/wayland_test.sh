#!/usr/bin/env bash
# The saver on a Wayland desktop (headless sway, two outputs): /s puts a full-screen window
# without a frame on each output, the show on the first and black on the other; focus moving
# between its own windows ends nothing, a key ends it with status 0; the same through Qt's
# windows when the saver cannot have a connection of its own. /c shows the settings
# dialog; at an output scale of 2 the show is drawn in device pixels. /p and -root, which draw
# into X11 windows, say so and end with status 1 when there is no X11 display; a lock is
# refused with status 3.
source "$(dirname "$0")/lib.sh"
BIN=$1
PROBE=$3
source "$(dirname "$0")/sway_lib.sh"

saver_in_sway QT_QPA_PLATFORM=wayland /s
# Both windows full screen on their outputs, without decorations.
expected="xdg_shell 1 0 0 1024 600 0
xdg_shell 1 1024 0 800 600 0"
full_screen() {
  windows=$(saver_windows | awk '{ print $1, $2, $4, $5, $6, $7, $8 }' | sort)
  saver_ended && fail "the saver ended at once: $(cat "$WL_TMP/out/stderr")"
  [ "$windows" = "$expected" ]
}
wait_for 60 full_screen || fail "saver windows are: $windows"

# Nothing of the magenta background shows; the show draws on the first output only.
wait_covered
saying_shown() {
  output_shot HEADLESS-1 "$E2E_TMP/first.png"
  [ -n "$("$PROBE" "$E2E_TMP/first.png" bands 0 1023)" ]
}
wait_for 60 saying_shown || fail "no saying on the first output"
[ "$("$PROBE" "$E2E_TMP/second.png" count 0 0 0)" -eq $((800 * 600)) ] ||
  fail "the second output is not all black"

# The focus goes to the saver's other window and back: no loss of activation.
focused_at() { [ "$(saver_windows | awk '$3 == "true" { print $4 }')" = "$1" ]; }
as_user swaymsg focus output HEADLESS-2 >/dev/null
wait_for 60 focused_at 1024 || fail "the focus did not move to the second output"
as_user swaymsg focus output HEADLESS-1 >/dev/null
wait_for 60 focused_at 0 || fail "the focus did not move back to the first output"
saver_ended && fail "moving the focus between the saver's windows ended it"
typed_at=$(date +%s%N)
key_until_end || saver_fail "a key did not end the saver"
[ "$SAVER_STATUS" -eq 0 ] || saver_fail "the saver ended with $SAVER_STATUS"
# wtype waits 1.5 s before its key: an end before that came from something else.
[ $(($(cat "$WL_TMP/out/ended") - typed_at)) -ge 1500000000 ] ||
  fail "the saver ended before the key"

# Handed Qt's connection, with no compositor named for one of its own, the show goes through
# Qt's windows: the same windows, covered, a saying, ended by a key.
cp "$(dirname "$2")/tolvani_wayland_client" "$WL_TMP/wayland_client"
chmod 0755 "$WL_TMP/wayland_client"
rm -f "$WL_TMP/out/status"
as_user env QT_QPA_PLATFORM=wayland "$WL_TMP/wayland_client" handed "$WL_TMP/run-saver.sh" /s &
E2E_PIDS+=($!)
wait_for 60 full_screen || fail "handed its connection, the saver's windows are: $windows"
wait_covered
wait_for 60 saying_shown || fail "handed its connection, no saying on the first output"
wait_saver_focused
key_until_end || saver_fail "handed its connection, a key did not end the saver"
[ "$SAVER_STATUS" -eq 0 ] || saver_fail "handed its connection, the saver ended with $SAVER_STATUS"

# The settings dialog comes up as a Wayland window; closed by the desktop, it ends with 0.
saver_in_sway QT_QPA_PLATFORM=wayland /c
dialog_shown() { [ "$(saver_windows | awk '{ print $1 }')" = xdg_shell ]; }
wait_for 60 dialog_shown || fail "no settings dialog on Wayland"
as_user swaymsg '[shell="xdg_shell"] kill' >/dev/null
wait_saver_end || saver_fail "the settings dialog did not end when closed"
[ "$SAVER_STATUS" -eq 0 ] || saver_fail "the settings dialog ended with $SAVER_STATUS"

# No lock without X11: asked to lock, the saver ends with status 3.
mkdir -p "$WL_TMP/system/Tolvani_Saver"
printf '[desktop]\nScreenSaveUsePassword=1\n' >"$WL_TMP/system/Tolvani_Saver/ScreenSaver.conf"
chmod -R a+rX "$WL_TMP/system"
saver_in_sway QT_QPA_PLATFORM=wayland XDG_CONFIG_DIRS="$WL_TMP/system" /s
wait_saver_end || saver_fail "asked to lock on Wayland, the saver did not end"
[ "$SAVER_STATUS" -eq 3 ] || saver_fail "asked to lock on Wayland, the saver ended with $SAVER_STATUS"

# At a scale of 2 the picture has the output's device pixels: 12 points are 32 of them, sharp.
source "$(dirname "$0")/sharp_text_lib.sh"
as_user swaymsg output HEADLESS-1 scale 2 >/dev/null
write_squares_settings "$WL_TMP/config"
saver_in_sway QT_QPA_PLATFORM=wayland /s
wait_covered
first_output_shot() { output_shot HEADLESS-1 "$1"; }
wait_squares_settled first_output_shot "$E2E_TMP/scaled.png"
check_sharp_squares "$E2E_TMP/scaled.png" "/s at scale 2"
wait_saver_focused
key_until_end || saver_fail "a key did not end the saver at scale 2"

# The preview and the daemon's window need X11: without an X11 display, a message and 1.
for args in "/p 12345" "-root"; do
  set +e
  # shellcheck disable=SC2086
  message=$(as_user "$WL_TMP/tolvani" $args 2>&1 >/dev/null)
  status=$?
  set -e
  [ $status -eq 1 ] || fail "'$args' on Wayland ended with $status"
  [[ $message == *"Wayland では使えません"* || $message == *"cannot be used on Wayland"* ]] || fail "'$args' on Wayland said: $message"
done
echo "wayland: all checks passed"
