#!/usr/bin/env bash
# Photographs the "Layout Options" dialog, on a virtual display, into docs/layout-options.png, and
# works it as a user would: opens it from the window, chooses standard CSV, a semicolon, given widths
# that cut, widths in characters and a right-aligned column, confirms, converts a file and checks
# that the output is the one padwright-cli makes with the same options.
# Usage: scripts/screenshot-layout.sh [build folder, default build]
# (needs xvfb, x11-utils, xdotool, imagemagick)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/window.sh
build=${1:-build}
program=$build/bin/padwright
cli=$build/bin/padwright-cli
require_programs "$program" "$cli"
mkdir -p docs

config=$(mktemp -d)
in=${TMPDIR:-/tmp}/padwright-layout-demo
rm -rf "$in"
cliOut=$(mktemp -d)
mkdir -p "$in"
trap 'rm -rf "$config" "$in" "$cliOut"' EXIT
printf '%s\r\n' 'id;name;city' '1;"Lee; Ann";Oslo' '22;"Jörg ""JJ"" Weiß";Zürich' '333;Bo;Lund' > "$in/people.csv"

on_virtual_display "$config" '
        set -euo pipefail
        program=$1 in=$2 picture=$3
        cd "$in"                                   # the file dialog opens here
        start_window "$program"
        # Positions are the window'"'"'s own: it stands at the top left.
        xdotool mousemove 412 227 click 1          # Layout Options...
        for _ in $(seq 50); do
            xwininfo -name "Layout Options" > /dev/null 2>&1 && break
            sleep 0.1
        done
        sleep 0.5
        xdotool key space                          # Read as standard CSV
        xdotool key Tab Down                       # the delimiter: Semicolon
        xdotool key Tab Down Down                  # widths: Given
        xdotool key Tab && xdotool type "6,12,7"
        xdotool key alt+c                          # Cut fields that are too long
        xdotool key Tab Down                       # counted in characters
        xdotool key Tab && xdotool type "1"        # the first column right-aligned
        sleep 0.5
        import -window "Layout Options" "$picture"
        xdotool key Return                         # OK
        sleep 0.5
        xdotool mousemove 136 145 click 1          # Add CSV File(s)
        sleep 1.5
        xdotool mousemove 180 105 click 1          # the one file of the dialog
        sleep 0.3
        xdotool key Return
        sleep 1
        xdotool mousemove 31 443 click 1           # Save results in folder of original file
        sleep 0.3
        xdotool mousemove 268 483 click 1          # Start Converting
        for _ in $(seq 100); do
            [ -e "$in/people.txt" ] && break
            sleep 0.1
        done
        sleep 0.5
        xdotool key Return                         # the closing message
        sleep 0.5
        xwininfo -name Padwright >/dev/null 2>&1 && xdotool key Escape   # "Open the folder?": No
        sleep 0.3
        kill "$window_pid"
    ' screenshot "$(realpath "$program")" "$in" "$(realpath docs)/layout-options.png"

echo "Stored:"
grep '^Layout' "$config"/*/*.conf
"$cli" -q --csv -d ';' --widths 6,12,7 --overflow truncate --width-unit chars --right 1 \
    -o "$cliOut" "$in/people.csv"
if cmp "$in/people.txt" "$cliOut/people.txt"; then
    echo "The window's output is padwright-cli's; wrote docs/layout-options.png"
else
    echo "the window's output differs from padwright-cli's" >&2
    exit 1
fi
