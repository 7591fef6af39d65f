#!/usr/bin/env bash
# Times the real program as a user runs it: padwright on a virtual display (Xvfb) with settings of
# its own that save into a folder, INPUT in its list, "Start Converting" clicked by xdotool, until the
# closing box is mapped on the display (xev reports it: nothing polls, so nothing takes a core from
# the conversion). Each run is followed by padwright-cli on the same file, with the same separator
# (a blank, the window's default), into a folder of its own; before each timed run its previous
# output is removed and the machine is left alone for half a second, the same for both.
#
#   bench/window-display.sh BUILD_DIR INPUT.csv [RUNS]
#
# Prints each run, the medians and the median of the runs' ratios (window over command line); says
# so on standard error when that ratio is over 1.1 on an input of 100 MB or more (on a small one
# the few milliseconds that the click and the closing box take outweigh the conversion). Exits 1
# when a run fails or the outputs differ.
# (needs xvfb, x11-utils and xdotool)
set -euo pipefail
if [ "${1:-}" = --on-display ]; then
    shift
    build=$1 input=$2 runs=$3 work=$4
    name=$(basename "$input")
    name=${name%.*}.txt
    "$build/bin/padwright" "$input" 2> "$work/window.log" &
    window_pid=$!
    for _ in $(seq 100); do
        xwininfo -name Padwright > /dev/null 2>&1 && break
        sleep 0.1
    done
    sleep 1.5 # painted and idle
    mkfifo "$work/events" "$work/clicks"
    xev -root -event substructure > "$work/events" &
    xev_pid=$!
    # One xdotool for all runs, reading its commands as they come: a click is not kept waiting
    # for a program to start.
    xdotool - < "$work/clicks" &
    xdotool_pid=$!
    trap 'kill "$xev_pid" "$xdotool_pid" "$window_pid" 2> /dev/null || true' EXIT
    exec 3< "$work/events" 4> "$work/clicks"
    # "Start Converting" stands at (120, 7050) twips, 7800 by 405: its middle at 96 dpi.
    echo "mousemove 268 483" >&4
    # wait_for EVENT: reads the display's reports until one of EVENT (MapNotify, UnmapNotify).
    wait_for() {
        local line
        while read -t 120 -r -u 3 line; do
            [[ $line == "$1"* ]] && return 0
        done
        echo "no $1 within 120 s: the click did not start a run, or it did not end" >&2
        exit 1
    }
    for ((run = 1; run <= runs; run++)); do
        rm -f "$work/window/$name"
        sleep 0.5
        start=$EPOCHREALTIME
        echo "click 1" >&4
        wait_for MapNotify
        window=$(echo "$EPOCHREALTIME - $start" | bc -l)
        sleep 0.3
        echo "key Return" >&4 # OK on the closing box
        wait_for UnmapNotify
        rm -f "$work/cli/$name"
        sleep 0.5
        start=$EPOCHREALTIME
        "$build/bin/padwright-cli" -q --sep ' ' -o "$work/cli" "$input"
        cli=$(echo "$EPOCHREALTIME - $start" | bc -l)
        if ! cmp -s "$work/window/$name" "$work/cli/$name"; then
            echo "run $run: the window's output differs from padwright-cli's" >&2
            exit 1
        fi
        printf 'run %d: window %.3f s, padwright-cli %.3f s\n' "$run" "$window" "$cli"
        echo "$window" >> "$work/window.times"
        echo "$cli" >> "$work/cli.times"
        echo "$window / $cli" | bc -l >> "$work/ratios"
    done
    exit 0
fi

build=${1:?usage: bench/window-display.sh BUILD_DIR INPUT.csv [RUNS]}
input=$(realpath "${2:?usage: bench/window-display.sh BUILD_DIR INPUT.csv [RUNS]}")
runs=${3:-5}
for program in "$build/bin/padwright" "$build/bin/padwright-cli"; do
    [ -x "$program" ] || { echo "$program is not built" >&2; exit 1; }
done
build=$(realpath "$build")
[ -f "$input" ] || { echo "$input is not a file" >&2; exit 1; }
base=/dev/shm
[ -w "$base" ] || base=${TMPDIR:-/tmp}
work=$(mktemp -d "$base/padwright-window.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/settings/Kelvrane" "$work/window" "$work/cli"
# The window's settings: save into the work folder (Option6, the default, with its folder in Text2).
printf '[Padwright]\nOption6=1\nText2=%s/window/\n' "$work" > "$work/settings/Kelvrane/Kelvrane.conf"
XDG_CONFIG_HOME=$work/settings XDG_RUNTIME_DIR=$work/settings QT_QPA_PLATFORM=xcb \
    xvfb-run --auto-servernum --server-args="-screen 0 1024x900x24 -dpi 96" \
    bash "$(realpath "$0")" --on-display "$build" "$input" "$runs" "$work"

median() { sort -g "$1" | sed -n "$((($(wc -l < "$1") + 1) / 2))p"; }
window=$(median "$work/window.times")
cli=$(median "$work/cli.times")
# A run and the command line's run after it share the machine's state of the moment: the median
# of their ratios is steadier than the ratio of the medians when the machine's speed drifts.
ratio=$(median "$work/ratios")
printf 'window: %.3f s, padwright-cli: %.3f s (medians of %d): the window takes %.2fx the command line'"'"'s time (median of the runs'"'"' ratios)\n' \
    "$window" "$cli" "$runs" "$ratio"
if [ "$(stat -c %s "$input")" -ge 100000000 ] && [ "$(echo "$ratio > 1.1" | bc -l)" = 1 ]; then
    echo "the window takes more than 1.1x the command line's time" >&2
fi
