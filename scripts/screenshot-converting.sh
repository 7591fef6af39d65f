#!/usr/bin/env bash
# Photographs the main window in the middle of a run, on a virtual display, into docs/converting.png:
# adds the samples and one large generated file with "Add CSV File(s)", chooses "Comma space" and
# "Save results in folder of original file", presses "Start Converting" and takes the picture while
# the large file converts. Also checks that every output is there when the run is done.
# Usage: scripts/screenshot-converting.sh [build folder, default build]
# (needs xvfb, x11-utils, xdotool, imagemagick)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/window.sh
build=${1:-build}
program=$build/bin/padwright
require_programs "$program" "$build/bin/padwright_bench_gen"
mkdir -p docs

# Inputs and settings in folders of their own: the samples stay clean, the user's settings
# untouched. The inputs' folder has a plain name, since the picture shows it.
config=$(mktemp -d)
in=${TMPDIR:-/tmp}/padwright-demo
rm -rf "$in"
mkdir -p "$in"
trap 'rm -rf "$config" "$in"' EXIT
cp "$build"/bin/Samples/*.csv "$in/"
"$build/bin/padwright_bench_gen" short 600 "$in/transactions-2023.csv" >/dev/null

on_virtual_display "$config" '
        set -euo pipefail
        program=$1 in=$2 picture=$3
        cd "$in"                          # the file dialog opens here
        start_window "$program"
        # Positions are the window'"'"'s own: it stands at the top left.
        xdotool mousemove 136 145 click 1          # Add CSV File(s)
        sleep 1.5
        xdotool mousemove 180 105 click 1          # the first file of the dialog
        sleep 0.3
        xdotool key ctrl+a Return                  # all of them, Open
        sleep 1
        xdotool mousemove 32 270 click 1           # Comma space
        xdotool mousemove 31 443 click 1           # Save results in folder of original file
        sleep 0.3
        xdotool mousemove 268 483 click 1          # Start Converting
        for _ in $(seq 200); do
            ls "$in"/.transactions-2023.txt.padwright-* >/dev/null 2>&1 && break
            sleep 0.05
        done
        sleep 0.5
        # The bar runs from 0 to 100 through every block of the file: wait for a picture that
        # shows it part way.
        for _ in $(seq 40); do
            import -window Padwright "$picture"
            left=$(convert "$picture" -format "%[pixel:p{40,517}]" info:)
            right=$(convert "$picture" -format "%[pixel:p{500,517}]" info:)
            [ "$left" != "$right" ] && break
            sleep 0.05
        done
        for _ in $(seq 600); do
            [ -e "$in/transactions-2023.txt" ] && break
            sleep 0.1
        done
        sleep 0.5
        xdotool key Return                         # the closing message
        sleep 0.3
        kill "$window_pid"
    ' screenshot "$(realpath "$program")" "$in" "$(realpath docs)/converting.png"

missing=0
for input in "$in"/*.csv; do
    if [ ! -s "${input%.csv}.txt" ]; then
        echo "no output for $(basename "$input")" >&2
        missing=1
    fi
done
[ $missing -eq 0 ] && echo "Converted $(ls "$in"/*.csv | wc -l) files; wrote docs/converting.png"
exit $missing
