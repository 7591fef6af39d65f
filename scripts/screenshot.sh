#!/usr/bin/env bash
# Photographs the main window as a first start shows it, on a virtual display, into docs/window.png.
# Usage: scripts/screenshot.sh [build folder, default build]   (needs xvfb, x11-utils, imagemagick)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
program=$build/bin/padwright
if [ ! -x "$program" ]; then
    echo "$program not found: build first (scripts/build.sh)" >&2
    exit 1
fi
mkdir -p docs

# A settings folder of its own, so the window shows the defaults and the user's settings stay untouched.
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT

XDG_CONFIG_HOME=$config XDG_RUNTIME_DIR=$config xvfb-run --auto-servernum --server-args="-screen 0 800x700x24 -dpi 96" \
    bash -c '
        set -euo pipefail
        "$1" &
        pid=$!
        for _ in $(seq 100); do
            xwininfo -name Padwright >/dev/null 2>&1 && break
            sleep 0.1
        done
        sleep 1 # let the window finish painting
        import -window Padwright "$2"
        kill "$pid"
    ' screenshot "$program" docs/window.png
echo "Wrote docs/window.png"
