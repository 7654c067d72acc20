#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and any named after it (tools/setup.sh
# clang ...); does nothing when all are present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpng-dev libjpeg-dev libgif-dev libzip-dev libjson-c-dev
  libvorbisidec-dev libogg-dev libfreetype-dev fonts-dejavu-core
  libopenal-dev libalut-dev libopenal1 libmpg123-dev libbox2d-dev
  libsdl2-dev libgl-dev libegl-dev libgl1-mesa-dri libegl1 libegl-mesa0
  libcurl4-openssl-dev libffi-dev glslang-dev libspirv-cross-c-shared-dev
  libstb-dev libxcursor-dev libxfixes-dev xvfb
  lua5.4 lld openssl xdg-utils
  libcdio-dev libcdio-cdda-dev
  libx11-dev libxrandr-dev xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
