#!/usr/bin/env bash
# Sets up, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
cd build
ctest --output-on-failure -j"$(nproc)"
cd ..

# The whole suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANI_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$(nproc)"
(source tests/sanitizers/env.sh && cd build-asan && ctest --output-on-failure -j"$(nproc)")

# The fuzz targets: their corpora replayed, then 20 seconds of fuzzing each.
bash tests/fuzz/run.sh 20
