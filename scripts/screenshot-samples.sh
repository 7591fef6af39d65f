#!/usr/bin/env bash
# Works the window on a virtual display as a user would: presses "Load Sample/Example Files",
# answers its question No, chooses "Save results in folder of original file", presses
# "Start Converting" and photographs the window into docs/samples.png. Then checks that each
# sample's output beside it is what padwright-cli makes of it, and removes the outputs again.
# Usage: scripts/screenshot-samples.sh [build folder, default build]
# (needs xvfb, x11-utils, xdotool, imagemagick)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
program=$build/bin/padwright
samples=$build/bin/Samples
for needed in "$program" "$build/bin/padwright-cli"; do
    if [ ! -x "$needed" ]; then
        echo "$needed not found: build first (scripts/build.sh)" >&2
        exit 1
    fi
done
mkdir -p docs

# The first start records the files of the Samples folder: no earlier outputs may be among them.
# A settings folder of its own makes this start a first one and leaves the user's settings alone.
rm -f "$samples"/*.txt
config=$(mktemp -d)
want=$(mktemp -d)
trap 'rm -rf "$config" "$want"; rm -f "$samples"/*.txt' EXIT

XDG_CONFIG_HOME=$config XDG_RUNTIME_DIR=$config \
    xvfb-run --auto-servernum --server-args="-screen 0 800x700x24 -dpi 96" \
    bash -c '
        set -euo pipefail
        program=$1 samples=$2 picture=$3
        "$program" &
        pid=$!
        for _ in $(seq 100); do
            xwininfo -name Padwright >/dev/null 2>&1 && break
            sleep 0.1
        done
        sleep 1
        # Without a window manager the window stands at the top left; positions are its own.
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
        import -window Padwright "$picture"
        kill "$pid"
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
