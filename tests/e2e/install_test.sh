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
for f in bin/tolvani share/applications/tolvani-settings.desktop share/man/man1/tolvani.1.gz \
  share/xscreensaver/config/tolvani.xml share/pixmaps/tolvani.xpm share/tolvani/pam.d/tolvani \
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
grep -q '^Icon=tolvani$' "$root/share/applications/tolvani-settings.desktop" || fail "desktop icon"
grep -q '<command arg="-root"/>' "$root/share/xscreensaver/config/tolvani.xml" || fail "config"
zcat "$root/share/man/man1/tolvani.1.gz" | grep -q 'window\\-id' || fail "man page"
# Icon 131 in the hicolor theme at each size, made from the 32-pixel drawing.
for size in 16 32 48 128; do
  png="$root/share/icons/hicolor/${size}x${size}/apps/tolvani.png"
  [ "$(identify -format '%wx%h' "$png" 2>/dev/null)" = "${size}x${size}" ] || fail "no ${size}px icon"
done
# 128 is four times 32: every pixel of the drawing a sharp 4x4 block.
[ "$(convert "$root/share/icons/hicolor/128x128/apps/tolvani.png" -scale 32x32 -scale 128x128 png:- |
  compare -metric AE - "$root/share/icons/hicolor/128x128/apps/tolvani.png" null: 2>&1)" = 0 ] ||
  fail "the 128px icon is not the drawing scaled sharply"
echo "install: all checks passed"
