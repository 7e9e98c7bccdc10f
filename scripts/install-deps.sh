#!/usr/bin/env bash
# Installs every Debian package Skylumen needs to build, test and benchmark.
# Idempotent: does nothing when all packages are already present.
set -euo pipefail

PACKAGES=(
  # build tools
  g++ cmake ninja-build pkg-config make clang-format
  # libraries
  libjpeg62-turbo-dev libturbojpeg0-dev liblodepng-dev libexif-dev
  liblcms2-dev libcurl4-openssl-dev
  qt6-base-dev qt6-image-formats-plugins qt6-svg-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core xdg-utils
  # fuzzing
  clang libclang-rt-14-dev
  # independent second opinions used by tests
  libimage-exiftool-perl libjpeg-turbo-progs proj-bin gpsbabel python3 openssl
  # the viewer driven as a person would: a private X server, keys and clicks,
  # window screenshots
  xvfb xauth xdotool x11-apps imagemagick
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
