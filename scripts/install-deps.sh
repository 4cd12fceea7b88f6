#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the benchmarks need.
# Packages already present are skipped; apt-get update runs at most once.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ gfortran pkg-config ccache
  # libraries
  qt6-base-dev libqt6opengl6-dev qt6-declarative-dev qt6-webengine-dev qt6-webchannel-dev
  qtkeychain-qt6-dev libxerces-c-dev libxml2-dev libcurl4-openssl-dev libssl-dev zlib1g-dev
  libpng-dev libjpeg-dev libtiff-dev liblapack-dev libopenblas-dev minpack-dev
  libsuitesparse-dev libglu1-mesa-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth fonts-dejavu-core
  imagemagick libimage-exiftool-perl libjpeg-turbo-progs libtiff-tools pngcheck ffmpeg
  python3 python3-numpy libeigen3-dev clang libclang-rt-14-dev assimp-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
