#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
# Safe to run on every build: when everything is present it does nothing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  qt6-base-dev qt6-qpa-plugins qt6-pdf-dev libgl-dev libqcustomplot-dev libqcustomplot2.1-qt6 fonts-dejavu-core
  libfftw3-dev libasio-dev libcli11-dev nlohmann-json3-dev zlib1g-dev
  python3-scipy parallel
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

echo "setup: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
