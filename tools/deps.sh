#!/usr/bin/env bash
# Installs what building, running and testing vtr2 need on Debian.
set -euo pipefail
SUDO=""
[ "$(id -u)" = 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  g++ cmake ninja-build pkg-config git python3 \
  libgtest-dev libgmock-dev \
  libsdl2-dev libgl1-mesa-dev libgl1-mesa-dri mesa-utils \
  cc65 \
  xvfb xauth xdotool openbox \
  libfreetype-dev libfontconfig-dev fontconfig fonts-dejavu-core \
  libsodium-dev libssl-dev openssl curl zenity \
  libtomlplusplus-dev \
  clang libclang-rt-dev \
  fusefat dosfstools >/dev/null
