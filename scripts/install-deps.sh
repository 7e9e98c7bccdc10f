#!/usr/bin/env bash
# Installs every Debian package Skylumen needs to build and test, and with
# the argument "bench" also what only the benchmarks need.
# Idempotent: does nothing when all packages are already present.
set -euo pipefail

PACKAGES=(
  # build tools
  g++ cmake ninja-build pkg-config make clang-format
  # libraries
  libjpeg62-turbo-dev libturbojpeg0-dev liblodepng-dev libdeflate-dev libexif-dev
  liblcms2-dev libcurl4-openssl-dev
  # HEIC and AVIF: libheif1 brings its HEVC (libde265) and AV1 (dav1d, aom)
  # decoders as its own dependencies
  libheif-dev
  qt6-base-dev qt6-image-formats-plugins qt6-svg-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # the renderer benchmark's yardstick (cv::remap) and the PNG benchmark's
  # (libpng); linked by them alone
  libopencv-dev libpng-dev
  fonts-dejavu-core xdg-utils
  # fuzzing
  clang libclang-rt-14-dev
  # independent second opinions used by tests
  libimage-exiftool-perl libjpeg-turbo-progs proj-bin gpsbabel python3 openssl
  # HEIC and AVIF pictures made from JPEG ones at test time (heif-enc)
  libheif-examples
  # the viewer driven as a person would: a private X server, keys and clicks,
  # window screenshots
  xvfb xauth xdotool x11-apps imagemagick
  # a window manager on that server, where frames, placement and focus
  # behave as on a desktop
  openbox
  # the viewer on a Wayland compositor (weston, headless) through Qt's own
  # Wayland platform
  weston qt6-wayland
  # installing and packaging: icon sizes, validators, the Debian package
  librsvg2-bin desktop-file-utils appstream man-db lintian dpkg-dev fakeroot
)

# The 32-bit build (Skylumen32): Debian's i686 compilers and the i386 builds
# of the libraries, beside the machine's own.
PACKAGES_I386=(
  crossbuild-essential-i386
  qt6-base-dev:i386 libjpeg62-turbo-dev:i386 libturbojpeg0-dev:i386
  liblodepng-dev:i386 libdeflate-dev:i386 libexif-dev:i386 liblcms2-dev:i386
  libcurl4-openssl-dev:i386 libgtest-dev:i386 libheif-dev:i386
  # what the i386 TIFF and WebP readers load (the readers themselves cannot
  # be installed beside the machine's own; make test32 unpacks them)
  libtiff6:i386 libwebp7:i386 libwebpdemux2:i386 libwebpmux3:i386 libmng1:i386
  # runs them where the kernel has no IA-32 emulation
  qemu-user
)

# Only for `make bench` (install-deps.sh bench): the real photographs of
# the renderer benchmark's photographic scene.
PACKAGES_BENCH=(
  plasma-workspace-wallpapers
)
wanted=("${PACKAGES[@]}" "${PACKAGES_I386[@]}")
if [ "${1:-}" = bench ]; then wanted+=("${PACKAGES_BENCH[@]}"); fi

missing=()
for p in "${wanted[@]}"; do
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
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -qq
# Never at the cost of a package already installed.
$SUDO apt-get install -y -qq --no-install-recommends --no-remove "${missing[@]}" </dev/null
