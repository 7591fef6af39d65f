#!/usr/bin/env bash
# Measures padwright-cli against a plain copy (cp), `column -t -s,` and miller on three generated
# files (10 short columns, 60 columns, 4 long columns), each BENCH_MB megabytes (default 100), with
# one layout thread per core and with one thread (--threads 1: the one-worker baseline the targets
# compare against); then the window against padwright-cli writing into a folder, on the short file
# (the program clicked on a virtual display, bench/window-display.sh, or else the window benchmark
# program); then the standard CSV reading (--csv, and with --width-unit display) against the
# default layout on a quoted CSV file of the same size;
# then the peak memory of every mode on a file of BENCH_PEAK_MB megabytes (default ten times
# BENCH_MB), written to /dev/null; then peak memory checks on many columns, far right-aligned
# column numbers, many threads, a line that never ends from a pipe, the check on long records, and a
# field far longer than a block through a record layout.
# Inputs and outputs live on tmpfs, so the figures are not blurred by disk writeback. Each figure is
# the median of BENCH_RUNS runs (default 5), with that run's user and kernel seconds; the runs
# that a ratio compares take turns.
#
#   bench/run.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
mb=${BENCH_MB:-100}
peak_mb=${BENCH_PEAK_MB:-$((mb * 10))}
cli="$build/bin/padwright-cli"
gen="$build/bin/padwright_bench_gen"
base=/dev/shm
[ -w "$base" ] || base=${TMPDIR:-/tmp}
work=$(mktemp -d "$base/padwright-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# once NAME INPUT OUTPUT COMMAND...: one timed run of the command, kept for report NAME.
runs=${BENCH_RUNS:-5}
once() {
    local name=$1 input=$2 output=$3
    shift 3
    local start end rss user kernel
    [ "$output" = /dev/null ] || rm -f "$output"
    start=$EPOCHREALTIME
    /usr/bin/time -f '%M %U %S' -o "$work/rss" "$@" < "$input" > "$output"
    end=$EPOCHREALTIME
    read -r rss user kernel < "$work/rss"
    echo "$(echo "$end - $start" | bc -l) $user $kernel $rss" >> "$work/runs.$name"
}

# report NAME INPUT: prints the median of NAME's runs: MB/s of input, seconds (wall, user,
# kernel), and the largest peak memory of all of them.
report() {
    local name=$1 bytes seconds user kernel rss peak
    bytes=$(stat -c %s "$2")
    read -r seconds user kernel rss < <(sort -n "$work/runs.$name" | sed -n "$((($(wc -l < "$work/runs.$name") + 1) / 2))p")
    peak=$(awk '$4 > peak { peak = $4 } END { print peak }' "$work/runs.$name")
    rm -f "$work/runs.$name"
    printf '  %-26s %8.1f MB/s %7.3f s (user %6.2f s, kernel %6.2f s) %8.1f MB peak\n' "$name" \
        "$(echo "$bytes / 1000000 / $seconds" | bc -l)" "$seconds" "$user" "$kernel" \
        "$(echo "$peak / 1024" | bc -l)"
    echo "$seconds" > "$work/seconds.$name"
    echo "$peak" > "$work/rss.$name"
}

# run NAME INPUT OUTPUT COMMAND...: BENCH_RUNS runs of the command (default 5), then their median.
run() {
    local i
    for ((i = 0; i < runs; i++)); do once "$@"; done
    report "$1" "$2"
}

# Digests of padwright-cli's output for the 100 MB files and for CI's 2 MB smoke run: a faster
# engine must still be exact.
declare -A expected=(
    [100:short]=0b5a2b87e53cffbf [100:wide]=b4b9c0dc82dc991b [100:long]=cd3bb9bc593c8606
    [2:short]=022e9c0a2c89a2f9 [2:wide]=f639b75b9fece9b6 [2:long]=1cabdcd68735b426
    [100:csv]=9426aa97970445c2 [100:display]=062844768e5ce1c6
    [2:csv]=fde32d7db5705c49 [2:display]=459ed56175221556
)
status=0

# check KEY OUTPUT: prints the output's digest and fails the run when it is not the expected one.
check() {
    local digest want
    digest=$(sha256sum < "$2" | cut -c1-16)
    echo "  output digest $digest, $(stat -c %s "$2") bytes"
    want=${expected[$mb:$1]:-}
    if [ -n "$want" ] && [ "$digest" != "$want" ]; then
        echo "  WRONG OUTPUT: expected digest $want" >&2
        status=1
    fi
}

# ratio A B: how many times faster run A is than run B.
ratio() {
    echo "$(cat "$work/seconds.$2") / $(cat "$work/seconds.$1")" | bc -l
}

command -v mlr > /dev/null && have_mlr=1 || have_mlr=0
command -v column > /dev/null && have_column=1 || have_column=0

for kind in short wide long; do
    input="$work/$kind.csv"
    "$gen" "$kind" "$mb" "$input"
    echo "$kind: $(stat -c %s "$input") bytes"
    run cp "$input" "$work/copy.out" sh -c "cp '$input' '$work/copy.out'"
    # Each pair that a ratio compares runs in turns, so that a change in the machine's load
    # falls on both alike.
    for ((i = 0; i < runs; i++)); do
        once padwright-cli "$input" "$work/padwright.out" "$cli" -q --sep ' ' -
        once "padwright --threads 1" "$input" "$work/padwright-1.out" "$cli" -q --threads 1 --sep ' ' -
    done
    report padwright-cli "$input"
    check "$kind" "$work/padwright.out"
    report "padwright --threads 1" "$input"
    check "$kind" "$work/padwright-1.out"
    mkdir -p "$work/outdir"
    run "padwright-cli FILE" "$input" "$work/unused.out" "$cli" -q --sep ' ' -o "$work/outdir" "$input"
    for ((i = 0; i < runs; i++)); do
        once "padwright --whole-file" "$input" "$work/padwright-whole.out" "$cli" -q --whole-file --sep ' ' -
        once "padwright --whole-file -t1" "$input" "$work/padwright-whole-1.out" \
            "$cli" -q --whole-file --threads 1 --sep ' ' -
    done
    report "padwright --whole-file" "$input"
    report "padwright --whole-file -t1" "$input"
    cmp -s "$work/padwright-whole.out" "$work/padwright-whole-1.out" ||
        { echo "  WRONG OUTPUT: --whole-file differs with one thread" >&2; status=1; }
    if [ "$have_column" = 1 ]; then run "column -t -s," "$input" "$work/column.out" column -t -s,; fi
    if [ "$have_mlr" = 1 ]; then run "mlr --opprint cat" "$input" "$work/mlr.out" mlr --icsv --opprint cat; fi
    printf '  padwright-cli takes %.2fx the time of cp' \
        "$(echo "$(cat "$work/seconds.padwright-cli") / $(cat "$work/seconds.cp")" | bc -l)"
    [ "$have_mlr" = 1 ] && printf ', mlr %.1fx padwright' \
        "$(echo "$(cat "$work/seconds.mlr --opprint cat") / $(cat "$work/seconds.padwright-cli")" | bc -l)"
    [ "$have_column" = 1 ] && printf ', column %.1fx padwright' \
        "$(echo "$(cat "$work/seconds.column -t -s,") / $(cat "$work/seconds.padwright-cli")" | bc -l)"
    echo
    printf '  threads: %.2fx the one-thread speed (whole file %.2fx); --whole-file at %.2fx the per-block speed\n' \
        "$(ratio padwright-cli "padwright --threads 1")" \
        "$(ratio "padwright --whole-file" "padwright --whole-file -t1")" \
        "$(ratio "padwright --whole-file" padwright-cli)"
    rm -f "$work"/*.out "$input" "$work/outdir"/*
done

# Runs a benchmark program of the window on a real display, a virtual one (xvfb-run) when there is
# one to start, so that its painting counts; offscreen otherwise.
on_display() {
    if command -v xvfb-run > /dev/null; then
        xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb "$@"
    else
        QT_QPA_PLATFORM=offscreen "$@"
    fi
}

# The window on the short file against padwright-cli writing into a folder, both with a blank as
# separator (the window's default), from the click on "Start Converting" to the closing box. Where
# a virtual display and xdotool are at hand, the program itself runs on the display and is clicked
# as a user clicks it (bench/window-display.sh), so that its painting, its event handling and the
# box all count; otherwise the window benchmark program clicks it in its own process.
window="$build/bin/padwright_bench_window"
if [ -x "$build/bin/padwright" ] && command -v xvfb-run xdotool xev xwininfo > /dev/null 2>&1; then
    input="$work/short.csv"
    "$gen" short "$mb" "$input"
    echo "window: $(stat -c %s "$input") bytes, the program clicked on a virtual display"
    if ! "$(dirname "$0")/window-display.sh" "$build" "$input" "$runs" 2>&1 | sed 's/^/  /'; then
        echo "  WRONG OUTPUT: the window's run failed or its output differs from padwright-cli's" >&2
        status=1
    fi
    rm -f "$input"
elif [ -x "$window" ]; then
    input="$work/short.csv"
    "$gen" short "$mb" "$input"
    echo "window: $(stat -c %s "$input") bytes, in the window benchmark program, $(command -v xvfb-run > /dev/null && echo "on a virtual display" || echo offscreen)"
    mkdir -p "$work/window" "$work/cli"
    if on_display "$window" "$input" "$work/window" "$runs" 2> /dev/null > "$work/window.times"; then
        sed 's/^/  /' "$work/window.times"
        run "padwright-cli -o DIR" "$input" /dev/null "$cli" -q --sep ' ' -o "$work/cli" "$input"
        if ! cmp -s "$work/window/short.txt" "$work/cli/short.txt"; then
            echo "  WRONG OUTPUT: the window's output differs from padwright-cli's" >&2
            status=1
        fi
        window_median=$(awk '{ print $2 }' "$work/window.times" | sort -g | sed -n "$(((runs + 1) / 2))p")
        cli_median=$(cat "$work/seconds.padwright-cli -o DIR")
        window_ratio=$(echo "$window_median / $cli_median" | bc -l)
        printf "  window: %.3f s, padwright-cli: %.3f s (median of %d): the window takes %.2fx the command line's time\n" \
            "$window_median" "$cli_median" "$runs" "$window_ratio"
        if [ "$(echo "$window_ratio > 1.1" | bc -l)" = 1 ]; then
            echo "  the window takes more than 1.1x the command line's time" >&2
        fi
    else
        sed 's/^/  /' "$work/window.times"
        echo "  WRONG OUTPUT: the window's run failed" >&2
        status=1
    fi
    rm -rf "$input" "$work/window" "$work/cli"
else
    echo "window: skipped, neither the program with xvfb, x11-utils and xdotool nor $window (PADWRIGHT_GUI and GoogleTest) is at hand"
fi

# The "Layout Options" preview following a change of an option, on a 1 MB file: it reads the first
# 64 KiB alone, so the file's size does not count. Held to 60 ms, so that with the 40 ms the dialog
# waits for the changes to settle it follows within 100 ms.
preview="$build/bin/padwright_bench_preview"
if [ -x "$preview" ]; then
    input="$work/preview.csv"
    "$gen" quoted 1 "$input"
    if on_display "$preview" "$input" 20 2> /dev/null > "$work/preview.times"; then
        tail -n 1 "$work/preview.times" | sed 's/^/  /'
        median=$(tail -n 1 "$work/preview.times" | awk '{ print $3 }')
        if [ "$(echo "$median > 60" | bc -l)" = 1 ]; then
            echo "  the preview takes more than 60 ms to follow a change" >&2
        fi
    else
        echo "  WRONG OUTPUT: the preview showed nothing" >&2
        status=1
    fi
    rm -f "$input"
fi

input="$work/quoted.csv"
"$gen" quoted "$mb" "$input"
echo "quoted: $(stat -c %s "$input") bytes"
# Per block, as the figures before reading options measured the whole file by default; then over
# the whole file, their default now.
for ((i = 0; i < runs; i++)); do
    once padwright-cli "$input" "$work/padwright.out" "$cli" -q --sep ' ' -
    once "padwright --csv" "$input" "$work/csv.out" "$cli" -q --csv --per-block --sep ' ' -
    once "padwright --csv display" "$input" "$work/display.out" \
        "$cli" -q --csv --per-block --width-unit display --sep ' ' -
    once "padwright --csv whole" "$input" "$work/csv-whole.out" "$cli" -q --csv --sep ' ' -
done
report padwright-cli "$input"
report "padwright --csv" "$input"
check csv "$work/csv.out"
report "padwright --csv display" "$input"
check display "$work/display.out"
report "padwright --csv whole" "$input"
printf '  --csv --per-block runs at %.2fx the speed of the default layout, with --width-unit display at %.2fx; --csv (whole file) at %.2fx\n' \
    "$(ratio "padwright --csv" padwright-cli)" "$(ratio "padwright --csv display" padwright-cli)" \
    "$(ratio "padwright --csv whole" padwright-cli)"
rm -f "$work"/*.out "$input"

# Record layouts on the 10-column file: a layout saved from the whole file's widths, and header
# rows over the whole file, against the default layout, all cores.
input="$work/short.csv"
"$gen" short "$mb" "$input"
echo "layouts: $(stat -c %s "$input") bytes"
"$cli" -q --whole-file --sep ' ' --save-layout "$work/layout.csv" - < "$input" > /dev/null
for ((i = 0; i < runs; i++)); do
    once padwright-cli "$input" "$work/padwright.out" "$cli" -q --sep ' ' -
    once "padwright --layout" "$input" "$work/layout.out" "$cli" -q --layout "$work/layout.csv" -
    once "padwright --header --whole-file" "$input" "$work/header.out" "$cli" -q --header --whole-file --sep ' ' -
done
report padwright-cli "$input"
report "padwright --layout" "$input"
report "padwright --header --whole-file" "$input"
printf '  --layout runs at %.2fx the speed of the default layout, --header --whole-file at %.2fx\n' \
    "$(ratio "padwright --layout" padwright-cli)" "$(ratio "padwright --header --whole-file" padwright-cli)"
rm -f "$work"/*.out "$input"

# Encodings and the way back on the 10-column file, by a layout saved from the whole file's widths
# with no separator: the output in ISO-8859-1 against UTF-8 (the generated text is ASCII, so
# nothing is unmappable and the bytes are the same), with --unmappable transliterate (which reads
# the text in UTF-8 and counts widths in its characters; the bytes are the same again), and with
# it on the same file with an accented letter for every 'a' and a sharp s for every 'e' (into
# US-ASCII, each one transliterated, widths over the whole file), and --to-csv reading the UTF-8 output back
# against the forward run (its MB/s count the fixed-width input; the ratio compares the times for
# the same records). Both should keep at least half the speed they compare against.
input="$work/short.csv"
"$gen" short "$mb" "$input"
echo "encodings and the way back: $(stat -c %s "$input") bytes"
"$cli" -q --whole-file --sep '' --save-layout "$work/layout.csv" - < "$input" > /dev/null
"$cli" -q --layout "$work/layout.csv" - < "$input" > "$work/fixed.txt"
for ((i = 0; i < runs; i++)); do
    once "padwright --layout" "$input" "$work/layout.out" "$cli" -q --layout "$work/layout.csv" -
    once "--layout ISO-8859-1" "$input" "$work/latin1.out" \
        "$cli" -q --layout "$work/layout.csv" --encoding ISO-8859-1 -
    once "--layout transliterate" "$input" "$work/translit.out" \
        "$cli" -q --layout "$work/layout.csv" --encoding ISO-8859-1 --unmappable transliterate -
    once "--to-csv --layout" "$work/fixed.txt" "$work/back.out" "$cli" -q --to-csv --layout "$work/layout.csv" -
done
report "padwright --layout" "$input"
report "--layout ISO-8859-1" "$input"
report "--layout transliterate" "$input"
report "--to-csv --layout" "$work/fixed.txt"
cmp -s "$work/latin1.out" "$work/fixed.txt" ||
    { echo "  WRONG OUTPUT: ISO-8859-1 differs from UTF-8 on ASCII text" >&2; status=1; }
cmp -s "$work/translit.out" "$work/fixed.txt" ||
    { echo "  WRONG OUTPUT: --unmappable transliterate changes ASCII text" >&2; status=1; }
sed 's/a/\xc3\xa9/g; s/e/\xc3\x9f/g' "$input" > "$work/accented.csv"
run "--whole-file transliterate" "$work/accented.csv" "$work/accented.out" \
    "$cli" -q --whole-file --encoding US-ASCII --unmappable transliterate -
rm -f "$work/accented.csv"
printf '  --unmappable transliterate runs at %.2fx the speed of ISO-8859-1 alone on ASCII text\n' \
    "$(ratio "--layout transliterate" "--layout ISO-8859-1")"
# The fields read back, laid out again by the same layout, give the same records.
"$cli" -q --csv --layout "$work/layout.csv" - < "$work/back.out" | cmp -s - "$work/fixed.txt" ||
    { echo "  WRONG OUTPUT: the way back, laid out again, differs from the forward output" >&2; status=1; }
encoding_ratio=$(ratio "--layout ISO-8859-1" "padwright --layout")
back_ratio=$(ratio "--to-csv --layout" "padwright --layout")
printf '  --encoding ISO-8859-1 runs at %.2fx the UTF-8 speed; --to-csv at %.2fx the forward speed\n' \
    "$encoding_ratio" "$back_ratio"
if [ "$(echo "$encoding_ratio < 0.5 || $back_ratio < 0.5" | bc -l)" = 1 ]; then
    echo "  --encoding or --to-csv runs at less than 0.5x the speed it compares against" >&2
fi
# The check after writing: the same conversion into a folder, with and without --verify.
mkdir -p "$work/checked"
for ((i = 0; i < runs; i++)); do
    once "--layout -o DIR" "$input" /dev/null "$cli" -q --layout "$work/layout.csv" -o "$work/checked" "$input"
    once "--layout --verify -o DIR" "$input" /dev/null \
        "$cli" -q --verify --layout "$work/layout.csv" -o "$work/checked" "$input"
done
report "--layout -o DIR" "$input"
report "--layout --verify -o DIR" "$input"
printf '  --verify takes %.2fx the time of the same conversion without it\n' \
    "$(ratio "--layout -o DIR" "--layout --verify -o DIR")"
rm -rf "$work"/*.out "$work/fixed.txt" "$input" "$work/checked"

# Typed fields on a 10-column file with three amounts and a date: the amounts as numbers with two
# implied decimals and a zoned sign, the date as YYYYMMDD, against the same layout untyped (the
# amounts right-aligned and zero-filled as text, the date as it stands). Typed should keep at
# least 0.7x the untyped speed. Then the typed output read back, and checked after writing.
input="$work/typed.csv"
"$gen" typed "$mb" "$input"
echo "typed fields: $(stat -c %s "$input") bytes"
{
    echo "column,start,length,align,pad,type,scale,sign,format"
    start=0
    for c in 1 2 3 4 5 6 7 8 9 10; do
        case $c in
            3 | 6 | 9) echo "c$c,$start,11,right,0,number,2,zoned," && start=$((start + 11)) ;;
            10) echo "c$c,$start,8,,,date,,,YYYYMMDD" && start=$((start + 8)) ;;
            *) echo "c$c,$start,12,,,,,," && start=$((start + 12)) ;;
        esac
    done
} > "$work/typed-layout.csv"
sed -e 's/,number,2,zoned,$/,,,,/' -e 's/,8,,,date,,,YYYYMMDD$/,10,,,,,,/' "$work/typed-layout.csv" > "$work/untyped-layout.csv"
for ((i = 0; i < runs; i++)); do
    once "--layout untyped" "$input" "$work/untyped.out" "$cli" -q --layout "$work/untyped-layout.csv" -
    once "--layout typed" "$input" "$work/typed.out" "$cli" -q --layout "$work/typed-layout.csv" -
done
report "--layout untyped" "$input"
report "--layout typed" "$input"
run "--to-csv typed" "$work/typed.out" "$work/typed-back.out" \
    "$cli" -q --to-csv --layout "$work/typed-layout.csv" -
# Read back, the values are the input's in canonical form: laid out again (as the CSV they are), the
# same records.
"$cli" -q --csv --layout "$work/typed-layout.csv" - < "$work/typed-back.out" | cmp -s - "$work/typed.out" ||
    { echo "  WRONG OUTPUT: typed values read back and laid out again differ" >&2; status=1; }
mkdir -p "$work/checked"
run "--layout typed --verify -o DIR" "$input" /dev/null \
    "$cli" -q --verify --layout "$work/typed-layout.csv" -o "$work/checked" "$input"
typed_ratio=$(ratio "--layout typed" "--layout untyped")
printf '  typed fields run at %.2fx the speed of the same layout untyped\n' "$typed_ratio"
if [ "$(echo "$typed_ratio < 0.7" | bc -l)" = 1 ]; then
    echo "  typed fields run at less than 0.7x the untyped speed" >&2
fi
rm -rf "$work"/*.out "$input" "$work/checked"

# limit NAME MB: prints NAME's peak against MB and fails the run when it is over.
limit() {
    local peak
    peak=$(cat "$work/rss.$1")
    if [ "$peak" -le $(($2 * 1024)) ]; then
        printf '  check: %s peaks at %.1f MB, within %d MB\n' "$1" "$(echo "$peak / 1024" | bc -l)" "$2"
    else
        printf '  PEAK MEMORY OVER LIMIT: %s peaks at %.1f MB, over %d MB\n' "$1" \
            "$(echo "$peak / 1024" | bc -l)" "$2" >&2
        status=1
    fi
}

# Peak memory does not grow with the file: every mode on a large file, output to /dev/null.
for kind in short quoted; do
    input="$work/big-$kind.csv"
    "$gen" "$kind" "$peak_mb" "$input"
    echo "peak memory, $kind: $(stat -c %s "$input") bytes"
    if [ "$kind" = short ]; then
        run "per block" "$input" /dev/null "$cli" -q --sep ' ' -
        run "per block, 1 thread" "$input" /dev/null "$cli" -q --threads 1 --sep ' ' -
        run "--whole-file" "$input" /dev/null "$cli" -q --whole-file --sep ' ' -
        run "--whole-file from a pipe" "$input" /dev/null sh -c "cat | '$cli' -q --whole-file --sep ' ' -"
        "$cli" -q --whole-file --sep '' --save-layout "$work/big-layout.csv" - < "$input" > /dev/null
        run "--layout" "$input" /dev/null "$cli" -q --layout "$work/big-layout.csv" -
        run "--layout --eol none" "$input" /dev/null "$cli" -q --layout "$work/big-layout.csv" --eol none -
        run "--header --whole-file" "$input" /dev/null "$cli" -q --header --whole-file --sep ' ' -
        run "--header from a pipe" "$input" /dev/null sh -c "cat | '$cli' -q --header --sep ' ' -"
        run "--layout ISO-8859-1" "$input" /dev/null \
            "$cli" -q --layout "$work/big-layout.csv" --encoding ISO-8859-1 -
        "$cli" -q --layout "$work/big-layout.csv" - < "$input" > "$work/big-fixed.txt"
        run "--to-csv" "$work/big-fixed.txt" /dev/null "$cli" -q --to-csv --layout "$work/big-layout.csv" -
        run "--to-csv from a pipe" "$work/big-fixed.txt" /dev/null \
            sh -c "cat | '$cli' -q --to-csv --layout '$work/big-layout.csv' -"
        rm -f "$work/big-fixed.txt"
        modes=("per block" "per block, 1 thread" "--whole-file" "--whole-file from a pipe" "--layout"
            "--layout --eol none" "--header --whole-file" "--header from a pipe" "--layout ISO-8859-1"
            "--to-csv" "--to-csv from a pipe")
    else
        run "--csv --per-block" "$input" /dev/null "$cli" -q --csv --per-block --sep ' ' -
        run "--csv --whole-file" "$input" /dev/null "$cli" -q --csv --whole-file --sep ' ' -
        modes=("--csv --per-block" "--csv --whole-file")
    fi
    for mode in "${modes[@]}"; do
        limit "$mode" 16
    done
    rm -f "$input"
done
# Typed fields on a large file, and checked after writing.
input="$work/big-typed.csv"
"$gen" typed "$peak_mb" "$input"
echo "peak memory, typed: $(stat -c %s "$input") bytes"
run "--layout typed" "$input" /dev/null "$cli" -q --layout "$work/typed-layout.csv" -
limit "--layout typed" 16
rm -f "$input"

# Peak memory where it once grew with the input: whole-file widths over many columns (at most 16 MB
# and 8 bytes a column; a record of more than 1,048,576 fields fails the file) and right-aligned
# column numbers far beyond the fields (16 MB).
fields=1048576
input="$work/commas.csv"
head -c 50000000 /dev/zero | tr '\0' , > "$input"
echo "peak memory, one line of 50 MB of commas (fails: too many fields)"
# Exit status 1 is the file's failure; anything else fails the run.
run "--whole-file, commas" "$input" /dev/null sh -c "'$cli' -q --whole-file - 2> /dev/null; [ \$? = 1 ]"
run "--csv --whole-file, commas" "$input" /dev/null \
    sh -c "'$cli' -q --csv --whole-file - 2> /dev/null; [ \$? = 1 ]"
limit "--whole-file, commas" $((16 + fields * 8 / 1048576))
limit "--csv --whole-file, commas" $((16 + fields * 8 / 1048576))
{ echo x; head -c $((fields - 1)) /dev/zero | tr '\0' ,; echo; for ((i = 0; i < 10; i++)); do echo a,b,c; done; } > "$input"
echo "peak memory, a line of $fields fields among short ones"
run "--whole-file, $fields fields" "$input" /dev/null "$cli" -q --whole-file -
run "--csv --whole-file, $fields fields" "$input" /dev/null "$cli" -q --csv --whole-file -
limit "--whole-file, $fields fields" $((16 + fields * 8 / 1048576))
limit "--csv --whole-file, $fields fields" $((16 + fields * 8 / 1048576))
"$gen" short 10 "$input"
echo "peak memory, --right 999999999: $(stat -c %s "$input") bytes"
run "--right 999999999" "$input" /dev/null "$cli" -q --right 999999999 -
run "--csv --right 999999999" "$input" /dev/null "$cli" -q --csv --right 999999999 -
limit "--right 999999999" 16
limit "--csv --right 999999999" 16
rm -f "$input"

# Peak memory whatever -j and --threads ask for: no more threads start than cores in all (16 MB).
# -j converts 8 files that together are about as large (the figure's MB/s are the large one's).
"$gen" short "$mb" "$input"
echo "peak memory, threads: $(stat -c %s "$input") bytes"
run "--threads 8" "$input" /dev/null "$cli" -q --threads 8 -
run "--threads 64" "$input" /dev/null "$cli" -q --threads 64 -
mkdir -p "$work/jobs" "$work/jobs.out"
for ((i = 1; i <= 8; i++)); do "$gen" short $(((mb + 7) / 8)) "$work/jobs/$i.csv"; done
run "-j 8 --threads 8" "$input" /dev/null "$cli" -q -j 8 --threads 8 -o "$work/jobs.out" "$work/jobs"
limit "--threads 8" 16
limit "--threads 64" 16
limit "-j 8 --threads 8" 16
rm -rf "$input" "$work/jobs" "$work/jobs.out"

# Peak memory of a line longer than a block from a pipe: it streams, and nothing is spooled (the
# temporary folder does not exist), however long it is (16 MB). Zeros, as from /dev/zero, never
# end the line; after a line of commas, a final line feed makes a blank row of as many cells.
for kind in zeros commas; do
    if [ "$kind" = zeros ]; then
        head -c $((mb * 2))M /dev/zero > "$input"
    else
        { head -c $((mb * 2))M /dev/zero | tr '\0' ,; echo; } > "$input"
    fi
    echo "peak memory, one line of $(stat -c %s "$input") bytes of $kind from a pipe"
    run "$kind from a pipe" "$input" /dev/null sh -c "cat | TMPDIR='$work/none' '$cli' -q"
    limit "$kind from a pipe" 16
done
rm -f "$input"

# Peak memory of the check (--verify) on records longer than it holds at once (16 MB): a record of
# 30,000,000 bytes from a line of 4, and a line of 20 MB measured over the whole file, classic and
# standard CSV. The check reads them back in pieces.
mkdir -p "$work/checked"
printf 'a,b\n' > "$input"
echo "peak memory, --verify on long records"
run "--verify, --widths 30000000,1" "$input" /dev/null \
    "$cli" -q --verify --widths 30000000,1 -o "$work/checked" "$input"
{ head -c 20000000 /dev/zero | tr '\0' x; echo ,y; } > "$input"
run "--verify --whole-file, 20 MB line" "$input" /dev/null \
    "$cli" -q --verify --whole-file -o "$work/checked" "$input"
run "--verify --csv, 20 MB line" "$input" /dev/null "$cli" -q --verify --csv -o "$work/checked" "$input"
limit "--verify, --widths 30000000,1" 16
limit "--verify --whole-file, 20 MB line" 16
limit "--verify --csv, 20 MB line" 16
rm -rf "$input" "$work/checked"

# Peak memory of a field far longer than a block through a record layout (16 MB): a field of
# 30,000,000 bytes written out as it is read (in order), held until the field placed before it is
# written (out of order, also from a pipe), held until its width is known (right-aligned), and cut
# to 20,000,000 bytes. A held field is kept in memory only up to a limit, the rest in a temporary file.
{ head -c 30000000 /dev/zero | tr '\0' x; echo ,y; } > "$input"
printf 'column,start,length\na,0,30000000\nb,30000001,5\n' > "$work/long-in-order.csv"
printf 'column,start,length\na,6,30000000\nb,0,5\n' > "$work/long-out-of-order.csv"
printf 'column,start,length,align,pad\na,0,30000005,right,0\nb,30000006,5,left,x\n' > "$work/long-right.csv"
printf 'column,start,length,overflow\na,6,20000000,cut\nb,0,5,error\n' > "$work/long-cut.csv"
echo "peak memory, a field of $(stat -c %s "$input") bytes through --layout"
for kind in in-order out-of-order right cut; do
    run "--layout, $kind" "$input" /dev/null "$cli" -q --layout "$work/long-$kind.csv" -
done
run "--layout, out-of-order, pipe" "$input" /dev/null \
    sh -c "cat | '$cli' -q --layout '$work/long-out-of-order.csv' -"
for kind in in-order out-of-order right cut "out-of-order, pipe"; do
    limit "--layout, $kind" 16
done
rm -f "$input" "$work"/long-*.csv
exit $status
