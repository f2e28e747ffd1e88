#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with, and nothing
# that is already there: a second run on a ready machine only queries dpkg.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-svg-dev libqt6svg6
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  libavformat-dev libavcodec-dev libswresample-dev libswscale-dev libavutil-dev
  libsoundtouch-dev libzip-dev libsimdjson-dev
  libvulkan-dev glslang-tools mesa-vulkan-drivers
  ffmpeg xvfb xauth fonts-dejavu-core fonts-noto-color-emoji
  clang
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
