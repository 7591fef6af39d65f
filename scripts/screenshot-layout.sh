#!/usr/bin/env bash
# Works the "Layout Options" dialog on a virtual display as a user would and photographs it with its
# preview into docs/layout-options.png: adds a file to the list, opens the dialog, ticks "First row
# holds column names", picks a layout file with "Choose..." and the file dialog, ticks "Check each
# file after writing it", confirms, converts the file beside itself and checks that the output is
# the one padwright-cli makes with the same options.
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
# A small customer list as a shop's till might export it, and the layout its mainframe reads.
{
    printf '%s\r\n' 'id,name,city,balance'
    printf '%s\r\n' '1017,"Lindqvist, Agnes",Uppsala,1250.00' '1018,Marek Dvořák,Brno,87.50' \
        "1019,\"O'Brien, Siobhán\",Galway,-42.10" '1020,José Álvarez,Sevilla,310.75' \
        '1021,Grace Mbeki,Durban,5.00' '1022,Yūki Tanaka,Sapporo,1999.99' \
        '1023,"Müller-Lüdenscheidt, Otto",Wuppertal,0.00' '1024,Ana Ferreira,Porto,72.30' \
        '1025,Piotr Zieliński,Gdańsk,460.00' '1026,Chloé Martin,Saint-Rémy-de-Provence,12.40'
} > "$in/customers.csv"
printf '%s\n' 'column,start,length,align' 'id,0,5,right' 'name,6,28' 'city,35,24' 'balance,60,9,right' \
    > "$in/customers.layout.csv"

# A display larger than the window's own, for the dialog with its preview.
XDG_CONFIG_HOME=$config XDG_RUNTIME_DIR=$config \
    xvfb-run --auto-servernum --server-args="-screen 0 1024x900x24 -dpi 96" bash -c '
        set -euo pipefail
        source "$1"
        program=$2 in=$3 picture=$4
        cd "$in"                                   # the file dialog opens here
        start_window "$program"
        # Positions are the window'"'"'s own: it stands at the top left.
        xdotool mousemove 136 145 click 1          # Add CSV File(s)
        sleep 1.5
        xdotool type "$in/customers.csv"
        xdotool key Return
        sleep 1
        xdotool mousemove 31 443 click 1           # Save results in folder of original file
        sleep 0.3
        xdotool mousemove 412 227 click 1          # Layout Options...
        for _ in $(seq 50); do
            xwininfo -name "Layout Options" > /dev/null 2>&1 && break
            sleep 0.1
        done
        sleep 0.5
        xdotool key alt+s                          # Standard CSV
        xdotool key alt+f                          # First row holds column names
        xdotool key alt+h                          # Choose... the layout file
        sleep 1.5
        xdotool type "$in/customers.layout.csv"
        xdotool key Return
        sleep 1.5
        # Check each file after writing it, by the mouse: it stands at (495, 115) in the dialog.
        eval "$(xdotool search --name "Layout Options" getwindowgeometry --shell | head -n 3)"
        xdotool mousemove $((X + 495)) $((Y + 115)) click 1
        sleep 0.8                                  # the preview follows
        import -window "Layout Options" "$picture"
        xdotool key Return                         # OK
        sleep 0.5
        xdotool mousemove 268 483 click 1          # Start Converting
        for _ in $(seq 100); do
            [ -e "$in/customers.txt" ] && break
            sleep 0.1
        done
        sleep 0.5
        xdotool key Return                         # the one closing box
        sleep 0.3
        kill "$window_pid"
    ' screenshot "$window_library" "$(realpath "$program")" "$in" "$(realpath docs)/layout-options.png"

echo "Stored:"
grep '^Layout' "$config"/*/*.conf
"$cli" -q --csv --header --layout "$in/customers.layout.csv" --verify -o "$cliOut" "$in/customers.csv"
if cmp "$in/customers.txt" "$cliOut/customers.txt"; then
    echo "The window's output is padwright-cli's; wrote docs/layout-options.png"
else
    echo "the window's output differs from padwright-cli's" >&2
    exit 1
fi
