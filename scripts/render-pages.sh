#!/usr/bin/env bash
# Renders every page the viewer can draw from the demo recording into docs/images/, the
# pictures the README and the manual show. A page this build cannot render yet is skipped
# with a note, so the script can simply be run again once it can.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

build=${KORVANE_BUILD_DIR:-build}
cmake --build "$build" --target korvane korvane-demogen >/dev/null
viewer="$build/src/app/korvane"
demogen="$build/src/tools/korvane-demogen"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$demogen" "$work/korvane-demo.bin" >/dev/null

mkdir -p docs/images
for page in time frequency text summary; do
  args=(--render "$page" --out "$work/$page.png")
  # 200 frames show a few periods of each of the demo's four sines.
  if [ "$page" = time ]; then
    args+=(--span 200)
  fi
  status=0
  "$viewer" "${args[@]}" "$work/korvane-demo.bin" 2>"$work/errors" || status=$?
  if [ "$status" -eq 0 ]; then
    mv "$work/$page.png" "docs/images/$page.png"
    echo "render-pages: docs/images/$page.png"
  elif [ "$status" -eq 2 ]; then
    echo "render-pages: skipping $page: this build cannot render it ($(grep -m1 "^korvane:" "$work/errors"))"
  else
    cat "$work/errors" >&2
    exit 1
  fi
done
