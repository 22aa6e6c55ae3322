#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks that every file an installation
# must hold is there: the programs, the manual with its pictures, the icon, the desktop
# entry and the MIME type of descriptions.
set -euo pipefail
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

status=0
for file in \
  bin/korvane bin/korvane-cli \
  share/doc/korvane/korvane.html \
  share/doc/korvane/images/time.png share/doc/korvane/images/frequency.png \
  share/doc/korvane/images/summary.png share/doc/korvane/images/text.png \
  share/icons/hicolor/scalable/apps/korvane.svg \
  share/applications/korvane.desktop \
  share/mime/packages/korvane.xml; do
  if [ ! -s "$prefix/$file" ]; then
    echo "check_install: $file is missing from the installation" >&2
    status=1
  fi
done
for program in bin/korvane bin/korvane-cli; do
  if [ -e "$prefix/$program" ] && [ ! -x "$prefix/$program" ]; then
    echo "check_install: $program is not executable" >&2
    status=1
  fi
done
# Every picture the manual shows is installed beside it.
for picture in $(grep -o 'src="[^"]*"' "$prefix/share/doc/korvane/korvane.html" | sed 's/src="\(.*\)"/\1/'); do
  if [ ! -s "$prefix/share/doc/korvane/$picture" ]; then
    echo "check_install: the manual shows $picture, which is not installed" >&2
    status=1
  fi
done
exit "$status"
