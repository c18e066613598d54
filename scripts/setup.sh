#!/usr/bin/env bash
# Installs every package the project needs on Debian 12. Safe to run again.
set -euo pipefail

packages=(
    juce-modules-source          # JUCE 7.0.5 modules, CMake config and juceaide
    cmake ninja-build g++ pkg-config ccache
    libgtest-dev libgmock-dev libbenchmark-dev
    libx11-dev xvfb xauth x11-apps imagemagick
    fonts-dejavu-core fontconfig
    python3
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
