#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need; only what is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-wayland libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libxcb1-dev
  libpam0g-dev libpam-wrapper
  xvfb xdotool x11-apps x11-utils x11-xserver-utils imagemagick
  sway grim wtype xwayland jq
  fonts-ipafont-gothic fonts-ipafont-mincho fontconfig
  clang libclang-rt-14-dev
  xscreensaver
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
