#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds the release, writes the demo recording when it is
# missing, and opens the viewer on PATH (or the demo recording when no PATH is given).
# Without a display it renders the Time page to a PNG and says where.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
cd "$root"

./scripts/setup.sh

build=build-release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKORVANE_BUILD_TESTS=OFF -DKORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build"

demo="$root/demo/korvane-demo.bin"
if [ ! -f "$demo" ] || [ ! -f "${demo%.bin}.bdd" ]; then
  echo "run: writing the demo recording to $demo"
  "$build/src/tools/korvane-demogen" "$demo"
fi

target="${1:-$demo}"
viewer="$build/src/app/korvane"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No display to open the window on: draw the Time page into a picture instead.
  png="$root/$build/korvane-time.png"
  echo "run: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); rendering the Time page instead"
  if [ "$target" = "$demo" ]; then
    # 200 frames: a few periods of each of the demo's four sines.
    "$viewer" --render time --out "$png" --span 200 "$target"
  else
    "$viewer" --render time --out "$png" "$target"
  fi
  echo "run: wrote $png"
  exit 0
fi
exec "$viewer" "$target"
