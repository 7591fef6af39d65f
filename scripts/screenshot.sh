#!/usr/bin/env bash
# Photographs the main window as a first start shows it, on a virtual display, into docs/window.png.
# Usage: scripts/screenshot.sh [build folder, default build]   (needs xvfb, x11-utils, imagemagick)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/window.sh
build=${1:-build}
program=$build/bin/padwright
require_programs "$program"
mkdir -p docs

# A settings folder of its own, so the window shows the defaults and the user's settings stay untouched.
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT

on_virtual_display "$config" '
        set -euo pipefail
        start_window "$1"
        import -window Padwright "$2"
        kill "$window_pid"
    ' screenshot "$program" docs/window.png
echo "Wrote docs/window.png"
