#!/usr/bin/env bash
# Reads padwright-cli's layout output back with csvkit's in2csv, which takes the same layout file
# as its fixed-width schema, and checks that every field of every record comes back as it went in.
# usage: layout-readback.sh PADWRIGHT_CLI SAMPLES_DIR
# Exit status: 0 when all agree, 1 on a mismatch, 77 (skipped) without in2csv.
set -euo pipefail
cli=$1
samples=$2

if ! command -v in2csv >/dev/null; then
    # scripts/test.sh prints the line after "...: Skipped" as the reason.
    echo "$0: Skipped"
    echo "in2csv is not installed (Debian package csvkit)"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A file with text outside ASCII, quoted commas and doubled quotes; read in characters.
printf '%s\r\n' 'name,city,note' 'Zoë,東京,"Tee, Kaffee"' 'Жанна,Köln,"said ""hi"""' \
    'Åsa,Ålesund,plain' '😀 x,Zürich, spaced ' >"$work/utf8.csv"

# Fields taken by name with --header, the warehouse left out, the columns in another order, starts
# counted from 1, gaps between the fields, two fields right-aligned, one name in other case.
cat >"$work/inventory-layout.csv" <<'EOF'
column,start,length,align
bin,1,4,left
item,7,20,left
ON HAND,28,5,right
reorder at,34,4,right
EOF

# in2csv reads the output as text with universal newlines, so a row's CR LF ends its line just as
# LF does, and the row end never reaches a field (it strips each field's blanks and line end).
# Both row ends are therefore checked: the default CR LF, and LF.
#
# Records without row ends are cut into lines of the saved layout's length first (in2csv reads
# lines): the layout, saved from the run that wrote them with a separator, must be their length.
#
# name|input|reading options|layout: a file, "saved" for --save-layout of a whole-file run, or
# "written" for --save-layout of the run that writes the output|eol
cases=(
    "price-list|$samples/price-list.csv|--csv --header|saved|crlf"
    "inventory|$samples/inventory-crlf.csv|--csv --header|$work/inventory-layout.csv|crlf"
    "orders-positional|$samples/orders-large.csv|--csv|saved|lf"
    "utf8|$work/utf8.csv|--csv --header --width-unit chars|saved|crlf"
    "price-list-records|$samples/price-list.csv|--csv --header --sep ,|written|none"
    "orders-records|$samples/orders-large.csv|--csv --sep ;|written|none"
)

cat >"$work/compare.py" <<'EOF'
"""Checks in2csv's reading of a layout output against the input it was converted from."""
import csv
import sys

source, layout, readback, by_header = sys.argv[1:5]
with open(source, encoding="utf-8-sig", newline="") as f:
    records = list(csv.reader(f))
with open(layout, encoding="utf-8-sig", newline="") as f:
    rows = list(csv.DictReader(f))
    names = [row["column"] for row in rows]
with open(readback, encoding="utf-8", newline="") as f:
    read = list(csv.reader(f))

# An unnamed last field holds the separator after each record's last field: no input column.
if names and names[-1] == "":
    names = names[:-1]
    read = [row[: len(names)] for row in read]

if by_header == "1":
    header, records = records[0], records[1:]

    def position(name):
        if name in header:
            return header.index(name)
        folded = [h.strip().lower() for h in header]
        return folded.index(name.strip().lower())

    positions = [position(name) for name in names]
else:
    positions = list(range(len(names)))

faults = []
if read[0] != names:
    faults.append(f"in2csv's header {read[0]} is not the layout's column names {names}")
read = read[1:]
if len(read) != len(records):
    faults.append(f"{len(records)} records went in, in2csv read {len(read)}")
for number, (record, fields) in enumerate(zip(records, read), start=1):
    for name, at, got in zip(names, positions, fields):
        expected = record[at].strip() if at < len(record) else ""
        if got != expected:
            faults.append(f"record {number}, column {name!r}: expected {expected!r}, read {got!r}")
if faults:
    print(f"{source}: {len(faults)} mismatches, the first ones:")
    print("\n".join(faults[:10]))
    sys.exit(1)
EOF

status=0
for entry in "${cases[@]}"; do
    IFS='|' read -r name input options layout eol <<<"$entry"
    read -ra reading <<<"$options"
    by_header=0
    [[ " $options " == *" --header "* ]] && by_header=1
    if [ "$layout" = saved ]; then
        layout=$work/$name-layout.csv
        "$cli" "${reading[@]}" --whole-file --sep '' --save-layout "$layout" -q - \
            <"$input" >/dev/null
    fi
    if [ "$layout" = written ]; then
        layout=$work/$name-layout.csv
        "$cli" "${reading[@]}" --eol "$eol" --save-layout "$layout" -q - <"$input" >"$work/$name.txt"
    else
        "$cli" "${reading[@]}" --layout "$layout" --eol "$eol" -q - <"$input" >"$work/$name.txt"
    fi
    if [ "$eol" = none ]; then
        length=$(python3 -c 'import csv, sys
print(max(int(r["start"]) + int(r["length"]) for r in csv.DictReader(open(sys.argv[1], encoding="utf-8"))))' \
            "$layout")
        fold -b -w "$length" "$work/$name.txt" >"$work/$name.lines"
        mv "$work/$name.lines" "$work/$name.txt"
    fi
    in2csv -f fixed -s "$layout" "$work/$name.txt" >"$work/$name.readback.csv" 2>"$work/$name.err" || {
        echo "$name: in2csv failed:"
        cat "$work/$name.err"
        status=1
        continue
    }
    if python3 "$work/compare.py" "$input" "$layout" "$work/$name.readback.csv" "$by_header"; then
        echo "$name: every field read back"
    else
        echo "$name: the output read back differs (options: $options --layout, --eol $eol)"
        status=1
    fi
done
exit $status
