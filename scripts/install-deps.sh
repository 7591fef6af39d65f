#!/usr/bin/env bash
# Installs what Padwright needs on Debian 12 (run as root), for one purpose:
#   run   building and running the two programs (scripts/run.sh)
#   test  that, and building and running the test suite (scripts/test.sh)
#   all   that, and what CI checks besides: formatting, sanitizers, fuzzing, the benchmark, the
#         package and the pictures (the default)
# Only what is missing is installed; with nothing missing, nothing is asked of apt.
set -euo pipefail
purpose=${1:-all}
run=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libutf8proc-dev
    fonts-liberation
)
test=(
    libgtest-dev libgmock-dev
    csvkit python3-dask python3-distributed parallel gnucobol3
    distro-info-data iso-codes tzdata locales netbase
)
all=(
    clang clang-format libclang-rt-14-dev
    xvfb xauth x11-utils xdotool imagemagick
    miller bsdextrautils time bc
    mandoc man-db desktop-file-utils appstream dpkg-dev file
)
case $purpose in
    run) packages=("${run[@]}") ;;
    test) packages=("${run[@]}" "${test[@]}") ;;
    all) packages=("${run[@]}" "${test[@]}" "${all[@]}") ;;
    *)
        echo "usage: $0 [run|test|all]" >&2
        exit 2
        ;;
esac
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing Debian packages (install them as root): ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
