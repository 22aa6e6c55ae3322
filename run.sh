#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds the release, writes the demo recording when it is
# missing, and shows PATH (or the demo recording when no PATH is given).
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
cli="$build/src/cli/korvane-cli"
"$cli" info "$target"
"$cli" dump "$target" --count 16
