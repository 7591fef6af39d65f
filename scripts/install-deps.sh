#!/usr/bin/env bash
# Installs what building, testing and showing Padwright needs on Debian 12 (run as root).
set -euo pipefail
packages=(
    cmake ninja-build g++ clang clang-format pkg-config libclang-rt-14-dev
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libgtest-dev libgmock-dev
    fonts-liberation xvfb xauth x11-utils xdotool imagemagick
    miller bsdextrautils time
    mandoc man-db desktop-file-utils appstream dpkg-dev file
    libutf8proc-dev
)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
