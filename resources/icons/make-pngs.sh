#!/usr/bin/env bash
# Renders the icon's PNG sizes from io.kelvrane.Padwright.svg into <size>/ beside this script.
# The PNGs are committed; run this again after changing the SVG (needs librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 24 32 48 64 128 256; do
    mkdir -p "$size"
    rsvg-convert -w "$size" -h "$size" io.kelvrane.Padwright.svg -o "$size/io.kelvrane.Padwright.png"
done
