#!/usr/bin/env bash
# Installs every Debian package Corvane needs to build, run and test. Safe to run again.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config ccache git
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev libgl-dev
  qt6-webengine-dev libjs-leaflet libjs-openlayers qt6-translations-l10n
  libavcodec-dev libavutil-dev libswscale-dev libavfilter-dev
  libzip-dev locales
  fonts-ipafont-gothic fonts-ipafont-mincho fonts-liberation2
  xvfb xauth openbox xdotool imagemagick poppler-utils
  ffmpeg dosfstools exfatprogs mtools fdisk libxml2-utils unzip
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev lld
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
