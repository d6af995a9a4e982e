#!/usr/bin/env bash
# Builds the Debian package tolvani_<version>_<arch>.deb from this tree in a build folder of
# its own (default build-package), checks it with lintian, and prints its path on the last
# line.
#   scripts/package.sh [BUILD_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-package}
bash scripts/setup.sh package >&2

# A fresh folder: nothing of an earlier configuration (a prefix, an option) reaches the package.
rm -rf "$build"
# Debian's build flags: its hardening (fortified functions, full RELRO, bindnow) included.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DTOLVANI_TESTS=OFF -DTOLVANI_INSTALL_PAM_SERVICE=ON \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >&2
cmake --build "$build" -j"$(nproc)" >&2
# fakeroot: the files in the package belong to root whoever builds it.
(cd "$build" && fakeroot cpack -G DEB) >&2
deb=$(ls "$build"/tolvani_*.deb)
[ "$(wc -l <<<"$deb")" -eq 1 ] || {
  echo "package.sh: expected one package in $build, found: $deb" >&2
  exit 1
}

# Errors fail the build; warnings are shown.
if ! lintian --fail-on error "$deb" >&2; then
  echo "package.sh: lintian found errors in $deb" >&2
  exit 1
fi
realpath "$deb"
