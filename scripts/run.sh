#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine (as root) with what the programs need, builds them and runs
# the window; with no display, converts the bundled samples with padwright-cli instead. Tests,
# benchmarks and pictures need more: scripts/test.sh installs that.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
scripts/build.sh programs
if [ -x build/bin/padwright ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
    exec build/bin/padwright
fi
# No window available: convert the bundled samples with the command line instead.
out=$(mktemp -d)
build/bin/padwright-cli --sep ' | ' -o "$out" build/bin/Samples
echo "Converted samples are in $out:"
ls -l "$out"
