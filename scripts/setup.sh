#!/usr/bin/env bash
# Installs the Debian packages that are missing, through sudo when not root.
#   scripts/setup.sh run       what building and running the saver need (./run.sh)
#   scripts/setup.sh test      that and what the tests need (./test.sh)
#   scripts/setup.sh package   that and what building the Debian package needs
set -euo pipefail

# Building and running; Qt's own Japanese texts come from the translations.
run_packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-private-dev qt6-wayland libgl-dev qt6-translations-l10n
  libxcb1-dev libxcb-shm0-dev libxcb-shape0-dev libx11-dev libwayland-dev libxkbcommon-x11-dev
  libxcb-composite0-dev libxcb-randr0-dev libxcb-xkb-dev libxcb-res0-dev
  libpam0g-dev
  fonts-ipafont-gothic fonts-ipafont-mincho fontconfig
)
# The idle watcher (tolvani --idle): X11's screen-saver extension, the Wayland idle protocols
# and their XML, the session bus through sd-bus. The show's own Wayland windows: xdg-shell's
# XML (wayland-protocols), made into code by wayland-scanner (libwayland-bin).
run_packages+=(
  libxcb-screensaver0-dev libwayland-dev libwayland-bin wayland-protocols plasma-wayland-protocols
  libsystemd-dev
)

# The tests: GoogleTest and benchmarks, PAM without the system's accounts, X servers and
# input (keyboard maps and XInput 2 for the lock's attacks), a headless Wayland desktop with
# XWayland, its idle daemon and locker, screenshots and input, pictures (the SVG icon drawn by
# rsvg-convert), a Japanese locale for the dialogs, the sanitizers and fuzzers (clang), the
# daemon the saver runs under, and the packaging tools for the package's own test.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  libpam-wrapper
  xvfb xdotool x11-apps x11-utils x11-xserver-utils x11-xkb-utils xinput imagemagick
  librsvg2-bin man-db
  sway grim wtype xwayland jq swayidle swaylock
  locales
  clang libclang-rt-14-dev
  xscreensaver
  dpkg-dev fakeroot lintian
)
# The idle watcher's tests: a private session bus, and the compositors of KDE and GNOME
# headless (gdbus asks GNOME's when it is up); PipeWire and GStreamer for pictures of GNOME's
# monitors.
test_packages+=(
  dbus-daemon
  kwin-wayland mutter libglib2.0-bin
  pipewire wireplumber gstreamer1.0-pipewire gstreamer1.0-tools gstreamer1.0-plugins-base
  gstreamer1.0-plugins-good
)

# The Debian package: dpkg-shlibdeps (dpkg-dev), fakeroot and lintian.
package_packages=(
  dpkg-dev fakeroot lintian
)

mode=${1:-run}
case $mode in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  package) packages=("${run_packages[@]}" "${package_packages[@]}") ;;
  *)
    echo "usage: $0 run|test|package" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The dialogs are tested in a Japanese session; without the locale generated, X11 window
# titles come out garbled under LANG=ja_JP.UTF-8.
if [ "$mode" = test ] && ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf-\?8'; then
  echo "Generating the locale ja_JP.UTF-8"
  if grep -q '^# *ja_JP.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    "${sudo_cmd[@]}" sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  elif ! grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'ja_JP.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  fi
  "${sudo_cmd[@]}" locale-gen >/dev/null
fi
