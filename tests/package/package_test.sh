#!/usr/bin/env bash
# scripts/package.sh builds the Debian package from the tree: its name, what it holds and
# where, its conffile and dependencies, the version information, and no lintian errors.
# Skipped (status 77) where the packaging tools are missing.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
for tool in dpkg-deb dpkg-shlibdeps fakeroot lintian cpack; do
  command -v "$tool" >/dev/null || {
    echo "no $tool: skipped"
    exit 77
  }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

bash "$src/scripts/package.sh" "$work/build" >"$work/out" 2>"$work/err" ||
  fail "package.sh failed: $(tail -n 30 "$work/err")"
deb=$(tail -n1 "$work/out")
[ "$(basename "$deb")" = "tolvani_2.3.6.0_$(dpkg --print-architecture).deb" ] ||
  fail "the last line is not the package: $deb"
[ -f "$deb" ] || fail "no file $deb"

dpkg-deb -c "$deb" | awk '{ print $1, $6 }' >"$work/contents"
has() { grep -qxF -- "$1 ./$2" "$work/contents" || fail "no $2 ($1) in the package"; }
has -rwxr-xr-x usr/bin/tolvani
has -rwxr-xr-x usr/libexec/tolvani/tolvani-lock
has -rw-r--r-- usr/share/applications/tolvani.desktop
has -rw-r--r-- usr/share/applications/tolvani-settings.desktop
has -rw-r--r-- usr/share/man/man1/tolvani.1.gz
has -rw-r--r-- usr/share/man/ja/man1/tolvani.1.gz
has -rw-r--r-- usr/share/icons/hicolor/scalable/apps/tolvani.svg
has -rw-r--r-- etc/pam.d/tolvani
has -rw-r--r-- usr/share/xscreensaver/config/tolvani.xml
has -rw-r--r-- usr/share/doc/tolvani/copyright
has -rw-r--r-- usr/share/doc/tolvani/changelog.gz
has -rw-r--r-- usr/share/pixmaps/tolvani.xpm
has -rw-r--r-- usr/share/systemd/user/tolvani-idle.service
has -rw-r--r-- usr/share/tolvani/autostart/tolvani-idle.desktop
for size in 16 32 48 128; do has -rw-r--r-- "usr/share/icons/hicolor/${size}x${size}/apps/tolvani.png"; done
dpkg-deb -c "$deb" | awk '$2 != "root/root" { bad = 1 } END { exit bad }' || fail "files not owned by root"

dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles >"$work/conffiles"
[ "$(cat "$work/conffiles")" = /etc/pam.d/tolvani ] || fail "conffiles: $(cat "$work/conffiles")"
[ "$(dpkg-deb -f "$deb" Version)" = 2.3.6.0 ] || fail "version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
for want in fonts-ipafont-gothic fonts-ipafont-mincho qt6-wayland 'libc6 (>=' libqt6core6 libqt6widgets6 libpam0g libxcb1 \
  libxcb-composite0 libxcb-randr0 libxcb-xkb1 libxcb-res0 libxcb-shape0; do
  grep -qF "$want" <<<"$depends" || fail "no $want in Depends: $depends"
done

dpkg-deb -x "$deb" "$work/root"
readelf -p .tolvani.version "$work/root/usr/bin/tolvani" | grep -qF 'FileVersion=2, 3, 6, 0' ||
  fail "no version information in the packaged program"
grep -qxF 'ExecStart=/usr/bin/tolvani --idle' "$work/root/usr/share/systemd/user/tolvani-idle.service" ||
  fail "the idle watcher's unit does not start /usr/bin/tolvani"
for page in man1 ja/man1; do
  gzip -t "$work/root/usr/share/man/$page/tolvani.1.gz" || fail "the $page page is no gzip file"
done
lintian --fail-on error "$deb" >"$work/lintian" 2>&1 || fail "lintian: $(cat "$work/lintian")"
echo "package: all checks passed ($(grep -c . "$work/lintian" || true) lintian notes)"
