#!/usr/bin/env bash
# Installs the Debian 12 packages Lumbrix needs to build, run, test and benchmark.
# Idempotent: only missing packages are installed, and the package lists are
# refreshed only when something is missing.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config lld
  # Qt 6 and its image formats
  qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-image-formats-plugins qt6-gtk-platformtheme
  # the icon theme the windows fall back on (light and dark variants)
  breeze-icon-theme
  libgl-dev libxkbcommon-dev
  # catalogue, regex, crypto
  libsqlite3-dev sqlite3 libicu-dev libssl-dev openssl libsimdjson-dev
  # the allocator the main window starts on
  libjemalloc2
  # recognition and codecs
  libtesseract-dev libleptonica-dev tesseract-ocr tesseract-ocr-eng
  libzxing-dev libheif-dev libde265-dev libx265-dev
  libphonenumber-dev libprotobuf-dev libboost-dev
  libavformat-dev libavcodec-dev libavfilter-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg
  libgif-dev libpng-dev libdeflate-dev
  # X11 seams
  libxcb1-dev libxcb-ewmh-dev libxcb-keysyms1-dev libxcb-xfixes0-dev libx11-dev libx11-xcb-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool openbox x11-utils trayer imagemagick
  findimagedupes fonts-dejavu-core fonts-urw-base35 fonts-liberation time libvips-tools gifsicle
  # desktop helpers the program calls; polkitd decides who may reveal
  # sensitive previews (and brings pkaction and pkcheck)
  xdg-utils dbus polkitd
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
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
