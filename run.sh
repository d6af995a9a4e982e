#!/usr/bin/env bash
# Sets up, builds and starts the saver on the current display; without a display it writes a
# picture of the show instead and says where.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target tolvani
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/tolvani /s
fi
echo "No display: writing a picture of the show instead."
exec build/tolvani --render build/tolvani-show.png --size 1920x1080 --ticks 200
