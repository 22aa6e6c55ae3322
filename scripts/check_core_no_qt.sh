#!/usr/bin/env bash
# Fails when a source of the core library or of korvane-cli includes a Qt or
# QCustomPlot header, or when either links a Qt library.
set -u
src="$1/src"
build="${2:-}"
status=0
# Everything under src/ is core except the Qt program's own folders.
for dir in "$src"/*/; do
  d=$(basename "$dir")
  case "$d" in viewer|app) continue ;; esac
  hits=$(grep -rn -E '#\s*include\s*[<"](Q[A-Za-z]+|qcustomplot\.h|Qt[A-Za-z]+/)' "$src/$d" \
           --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' || true)
  if [ -n "$hits" ]; then
    echo "Qt header included in the core:"
    echo "$hits"
    status=1
  fi
done
if [ -n "$build" ]; then
  for f in "$build/src/cli/korvane-cli"; do
    if [ -x "$f" ] && ldd "$f" 2>/dev/null | grep -q -E 'libQt|qcustomplot'; then
      echo "$f links a Qt library"
      status=1
    fi
  done
  link=$(find "$build" -path '*korvane_core.dir/link.txt' 2>/dev/null | head -n 1)
  if [ -n "$link" ] && grep -q -E 'Qt6|qcustomplot' "$link"; then
    echo "korvane_core links a Qt library"
    status=1
  fi
  ninja_file="$build/build.ninja"
  if [ -f "$ninja_file" ] && awk '/^build src\/cli\/korvane-cli:/{f=1} f&&/LINK_LIBRARIES/{print; exit}' "$ninja_file" | grep -q -E 'Qt6|qcustomplot'; then
    echo "korvane-cli links a Qt library"
    status=1
  fi
fi
exit $status
