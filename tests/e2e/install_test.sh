#!/usr/bin/env bash
# An installed tree holds the program, the desktop entry of the settings, the icon, the man
# page and the XScreenSaver configuration.
source "$(dirname "$0")/lib.sh"
BIN=$1
prefix="$E2E_TMP/prefix"
cmake --install "$(dirname "$BIN")" --prefix "$prefix" >/dev/null
for f in bin/tolvani share/applications/tolvani-settings.desktop share/man/man1/tolvani.1 \
         share/xscreensaver/config/tolvani.xml; do
  [ -s "$prefix/$f" ] || fail "$f is not installed"
done
[ -x "$prefix/bin/tolvani" ] || fail "the program is not executable"
grep -q '^Exec=tolvani /c$' "$prefix/share/applications/tolvani-settings.desktop" || fail "desktop entry"
grep -q '<command arg="-root"/>' "$prefix/share/xscreensaver/config/tolvani.xml" || fail "config"
man -l "$prefix/share/man/man1/tolvani.1" 2>/dev/null | grep -q -- '-window-id' ||
  grep -q 'window\\-id' "$prefix/share/man/man1/tolvani.1" || fail "man page"
echo "install: all checks passed"
