#!/usr/bin/env bash
# Runs padwright-cli as the map step of a streaming job: GNU parallel cuts standard input into
# 256 KiB blocks at line ends (record ends in the classic reading, which has no quotes), two
# padwright-cli processes convert the blocks, and the joined output must equal one run's output
# byte for byte.
# usage: layout-split.sh PADWRIGHT_CLI
# Exit status: 0 when they are equal, 1 when not, 77 (skipped) without GNU parallel.
set -euo pipefail
cli=$1

if ! parallel --version 2>/dev/null | grep -q 'GNU parallel'; then
    # scripts/test.sh prints the line after "...: Skipped" as the reason.
    echo "$0: Skipped"
    echo "GNU parallel is not installed (Debian package parallel)"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# About 4 MB of records with text outside ASCII. The classic reading splits rows at LF alone (a CR
# before it is the last field's text), so the rows end in LF.
awk 'BEGIN {
    split("Brightwater Foods|Aldergrove Ltd|Zoë & Söhne|Dunmore Logistics|東京 Trading", names, "|")
    split("North|South|Köln|West", regions, "|")
    for (n = 0; n < 80000; n++) {
        printf "SO-%06d,%s,%s,%d,%d.%02d\n", n, names[n % 5 + 1], regions[int(n / 3) % 4 + 1],
            (n * 37) % 500, (n * 7919) % 100000, n % 100
    }
}' >"$work/source.csv"

cat >"$work/layout.csv" <<'EOF'
column,start,length,align
order,0,9,left
customer,10,20,left
region,31,6,left
quantity,38,4,right
price,43,8,right
EOF

# name|options
cases=(
    "layout|--layout $work/layout.csv"
    "layout, no row ends|--layout $work/layout.csv --eol none"
    "widths|--widths 9,20,6,4,8 --right 4,5"
)
status=0
for entry in "${cases[@]}"; do
    IFS='|' read -r name options <<<"$entry"
    read -ra args <<<"$options"
    "$cli" "${args[@]}" -q - <"$work/source.csv" >"$work/whole.txt"
    parallel --pipe --keep-order --block 256k -j2 "$cli" "${args[@]}" -q - \
        <"$work/source.csv" >"$work/joined.txt"
    if cmp "$work/whole.txt" "$work/joined.txt"; then
        echo "$name: the blocks joined equal the whole file's output ($(wc -c <"$work/whole.txt") bytes)"
    else
        echo "$name: the blocks joined differ from the whole file's output (options: $options):" \
            "$(wc -c <"$work/joined.txt") bytes joined, $(wc -c <"$work/whole.txt") in one run"
        status=1
    fi
done
exit $status
