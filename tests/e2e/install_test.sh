#!/usr/bin/env bash
# cmake --install into a prefix of the user's own: everything lands inside the prefix (the
# PAM service is left out, with a note that it needs root), at the places desktops look.
source "$(dirname "$0")/lib.sh"
BIN=$1
prefix="$HOME/.local"
dest="$E2E_TMP/dest"
# DESTDIR shows every file written: whatever is not under DESTDIR/prefix is outside it.
DESTDIR=$dest cmake --install "$(dirname "$BIN")" --prefix "$prefix" >"$E2E_TMP/install.log" 2>&1 ||
  fail "install failed: $(cat "$E2E_TMP/install.log")"
outside=$(cd "$dest" && find . -type f | grep -v "^\.$prefix/" || true)
[ -z "$outside" ] || fail "installed outside the prefix: $outside"
grep -q 'Not installed: the PAM service of the lock.*needs root' "$E2E_TMP/install.log" ||
  fail "no note on the PAM service: $(cat "$E2E_TMP/install.log")"
grep -q 'XScreenSaver reads its config files from /usr/share/xscreensaver/config only' \
  "$E2E_TMP/install.log" || fail "no note on the XScreenSaver config: $(cat "$E2E_TMP/install.log")"

root="$dest$prefix"
for f in bin/tolvani share/applications/tolvani.desktop share/applications/tolvani-settings.desktop \
  share/man/man1/tolvani.1.gz share/man/ja/man1/tolvani.1.gz \
  share/icons/hicolor/scalable/apps/tolvani.svg share/xscreensaver/config/tolvani.xml share/pixmaps/tolvani.xpm share/tolvani/pam.d/tolvani \
  share/doc/tolvani/copyright; do
  [ -s "$root/$f" ] || fail "$f is not installed"
done
[ -x "$root/bin/tolvani" ] || fail "the program is not executable"
# The idle watcher's unit names the program where it was installed; its autostart entry is
# the user's to copy.
grep -qxF "ExecStart=$prefix/bin/tolvani --idle" "$root/share/systemd/user/tolvani-idle.service" ||
  fail "the idle watcher's unit: $(cat "$root/share/systemd/user/tolvani-idle.service")"
grep -q '^Exec=tolvani --idle$' "$root/share/tolvani/autostart/tolvani-idle.desktop" ||
  fail "the idle watcher's autostart entry"
grep -q '^Exec=tolvani /c$' "$root/share/applications/tolvani-settings.desktop" || fail "desktop entry"
grep -q '^Exec=tolvani /s$' "$root/share/applications/tolvani.desktop" || fail "the saver's entry"
for entry in tolvani tolvani-settings; do
  grep -q '^Icon=tolvani$' "$root/share/applications/$entry.desktop" || fail "$entry: icon"
done
grep -q '<command arg="-root"/>' "$root/share/xscreensaver/config/tolvani.xml" || fail "config"
# The man pages as man shows them, in English and in Japanese.
for page in "man1 C.UTF-8 EXIT STATUS" "ja/man1 ja_JP.UTF-8 終了ステータス"; do
  read -r folder locale heading <<<"$page"
  shown=$(LANG=$locale MANWIDTH=80 man -l "$root/share/man/$folder/tolvani.1.gz" 2>&1) ||
    fail "man cannot show the $folder page: $shown"
  grep -q "^$heading" <<<"$shown" || fail "the $folder page has no $heading"
  grep -q 'swayidle -w timeout 600' <<<"$shown" || fail "the $folder page has no swayidle line"
done
# Icon 131 in the hicolor theme at each size, made from the 32-pixel drawing.
for size in 16 32 48 128; do
  png="$root/share/icons/hicolor/${size}x${size}/apps/tolvani.png"
  [ "$(identify -format '%wx%h' "$png" 2>/dev/null)" = "${size}x${size}" ] || fail "no ${size}px icon"
done
# The scalable icon: an SVG that draws, at any size, the picture of the pixel icon.
rsvg-convert -w 128 -h 128 "$root/share/icons/hicolor/scalable/apps/tolvani.svg" \
  -o "$E2E_TMP/scalable.png" || fail "the SVG icon does not draw"
# compare's status tells only that the pictures differ at all.
difference=$( (compare -metric RMSE "$E2E_TMP/scalable.png" \
  "$root/share/icons/hicolor/128x128/apps/tolvani.png" null: 2>&1 || true) | sed 's/.*(\(.*\))/\1/')
awk -v d="$difference" 'BEGIN { exit !(d < 0.15) }' ||
  fail "the SVG icon is not the picture of the pixel icon (RMSE $difference)"
# 128 is four times 32: every pixel of the drawing a sharp 4x4 block.
[ "$(convert "$root/share/icons/hicolor/128x128/apps/tolvani.png" -scale 32x32 -scale 128x128 png:- |
  compare -metric AE - "$root/share/icons/hicolor/128x128/apps/tolvani.png" null: 2>&1)" = 0 ] ||
  fail "the 128px icon is not the drawing scaled sharply"
# The lock's own program, in the private folder, is what the installed program becomes when
# it locks (with PAM through pam_wrapper, as the lock's tests have it).
lock="$root/libexec/tolvani/tolvani-lock"
[ -x "$lock" ] || fail "the lock's program is not installed"
if pkg-config --exists pam_wrapper; then
  start_xvfb
  mkdir -p "$XDG_CONFIG_DIRS/Tolvani_Saver" "$E2E_TMP/pam"
  printf '[desktop]\nScreenSaveUsePassword=1\n' >"$XDG_CONFIG_DIRS/Tolvani_Saver/ScreenSaver.conf"
  matrix=$(pkg-config --variable=modules pam_wrapper)/pam_matrix.so
  printf 'auth required %s passdb=%s\n' "$matrix" "$E2E_TMP/passdb" >"$E2E_TMP/pam/tolvani"
  echo "$(id -un):secret:tolvani" >"$E2E_TMP/passdb"
  LD_PRELOAD=libpam_wrapper.so PAM_WRAPPER=1 PAM_WRAPPER_SERVICE_DIR="$E2E_TMP/pam" \
    "$root/bin/tolvani" /s 2>"$E2E_TMP/lock.err" &
  saver=$!
  E2E_PIDS+=($saver)
  runs_lock() { [ "$(readlink "/proc/$saver/exe")" = "$(readlink -f "$lock")" ]; }
  wait_for 30 runs_lock || fail "the installed program did not become its lock: $(cat "$E2E_TMP/lock.err")"
  # Locked: the show, the installed program, runs in the cover.
  show_runs() { pgrep -P $saver -f -- '-root -window-id' >/dev/null; }
  wait_for 30 show_runs || fail "the installed lock runs no show: $(cat "$E2E_TMP/lock.err")"
  kill -TERM $saver
  wait_exit $saver || fail "SIGTERM did not end the installed lock"
  [ "$E2E_STATUS" -eq 143 ] || fail "the installed lock ended with $E2E_STATUS on SIGTERM"
fi
echo "install: all checks passed"
