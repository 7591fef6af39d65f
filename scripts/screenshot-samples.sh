#!/usr/bin/env bash
# Works the window on a virtual display as a user would: presses "Load Sample/Example Files",
# answers its question No, chooses "Save results in folder of original file", presses
# "Start Converting" and photographs the window into docs/samples.png. Then checks that each
# sample's output beside it is what padwright-cli makes of it, and removes the outputs again.
# Usage: scripts/screenshot-samples.sh [build folder, default build]
# (needs xvfb, x11-utils, xdotool, imagemagick)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/window.sh
build=${1:-build}
program=$build/bin/padwright
samples=$build/bin/Samples
require_programs "$program" "$build/bin/padwright-cli"
mkdir -p docs

# The first start records the files of the Samples folder: no earlier outputs may be among them.
# A settings folder of its own makes this start a first one and leaves the user's settings alone.
rm -f "$samples"/*.txt
config=$(mktemp -d)
want=$(mktemp -d)
trap 'rm -rf "$config" "$want"; rm -f "$samples"/*.txt' EXIT

on_virtual_display "$config" '
        set -euo pipefail
        program=$1 samples=$2 picture=$3
        start_window "$program"
        # Positions are the window'"'"'s own: it stands at the top left.
        xdotool mousemove 400 178 click 1          # Load Sample/Example Files
        sleep 1
        xdotool key alt+n                          # No: do not open the folder
        sleep 0.3
        xdotool mousemove 31 443 click 1           # Save results in folder of original file
        sleep 0.3
        xdotool mousemove 268 483 click 1          # Start Converting
        for _ in $(seq 100); do
            [ "$(ls "$samples"/*.txt 2>/dev/null | wc -l)" -eq "$(ls "$samples"/*.csv | wc -l)" ] && break
            sleep 0.1
        done
        sleep 0.5
        xdotool key Return                         # the closing message
        sleep 0.5
        xdotool key alt+n                          # No: do not open the folder of the new files
        sleep 0.5
        import -window Padwright "$picture"
        kill "$window_pid"
    ' screenshot "$(realpath "$program")" "$(realpath "$samples")" "$(realpath docs)/samples.png"

"$build/bin/padwright-cli" -q -o "$want" "$samples"
status=0
count=0
for input in "$samples"/*.csv; do
    name=$(basename "${input%.csv}").txt
    count=$((count + 1))
    if ! cmp -s "$samples/$name" "$want/$name"; then
        echo "the window's $name differs from padwright-cli's" >&2
        status=1
    fi
done
[ $status -eq 0 ] && echo "Loaded and converted $count samples as padwright-cli does; wrote docs/samples.png"
exit $status
