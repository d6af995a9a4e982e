#!/usr/bin/env bash
# Installs the Debian packages that are missing, through sudo when not root.
#   scripts/setup.sh run       what building and running the saver need (./run.sh)
#   scripts/setup.sh test      that and what the tests need (./test.sh)
#   scripts/setup.sh package   that and what building the Debian package needs
set -euo pipefail

# Building and running.
run_packages=(
  build-essential cmake pkg-config
  qt6-base-dev libgl-dev
  libxcb1-dev
  libpam0g-dev
  fonts-ipafont-gothic fonts-ipafont-mincho fontconfig
)

# The tests: GoogleTest and benchmarks, PAM without the system's accounts, X servers and
# input, pictures, the sanitizers and fuzzers (clang), the daemon the saver runs under, and
# the packaging tools for the package's own test.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  libpam-wrapper
  xvfb xdotool x11-apps x11-utils x11-xserver-utils imagemagick
  clang
  xscreensaver
  dpkg-dev fakeroot lintian
)

# The Debian package: dpkg-shlibdeps (dpkg-dev), fakeroot and lintian.
package_packages=(
  dpkg-dev fakeroot lintian
)

case ${1:-run} in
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
