#!/usr/bin/env bash
# Checks padwright-cli's code page output and its way back with Python's own codecs and csv module.
# Each case converts a CSV file to fixed width with an --encoding, then the output back to CSV with
# --to-csv by the same layout; Python then checks that
# - the output decodes with the codec of that name, and each record, decoded, is the input's fields
#   placed and padded as the layout says (line breaks in fields as blanks, and with --unmappable
#   replace, each character the codec cannot hold as its '?');
# - a layout saved from the whole file gives each column the width of its widest field, in the
#   output encoding's bytes (or characters with --width-unit chars);
# - the way back parses as CSV to the layout's column names and then the fields, pads removed:
#   trailing pads of a left-aligned field, leading ones of a right-aligned one, and zero fill down
#   to one digit with the sign in front; "exact" cases give back the original fields themselves.
# usage: encodings-readback.sh PADWRIGHT_CLI SAMPLES_DIR
# Exit status: 0 when all agree, 1 on a mismatch, 77 (skipped) without python3.
set -euo pipefail
cli=$1
samples=$2

python=
for candidate in /usr/bin/python3 python3; do
    if "$candidate" -c 'import codecs, csv' 2>/dev/null; then
        python=$candidate
        break
    fi
done
if [ -z "$python" ]; then
    # scripts/test.sh prints the line after "...: Skipped" as the reason.
    echo "$0: Skipped"
    echo "python3 is not installed (Debian package python3)"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Tricky fields, four a record: zero-filled numbers with signs, quotes and delimiters inside quotes,
# a line break inside a field, accented text, a short record, empty fields and missing ones.
tricky=(
    '007,plain,12,a'
    '-12,"with ""quotes"" inside",-3.50,b'
    '+5,"comma, inside",+7,c'
    '0,"semi;colon and ""both"", here",0.00,d'
    ',"  leading blanks",,'
    '-0,Crème brûlée,-0,é'
    '000,Grüße aus Köln,1,ü'
    '42,Señor Muñoz,  9,ñ'
    '12,"a line
break",5,ß'
    '3,a short record'
)
printf '%s\r\n' "${tricky[@]}" >"$work/tricky-latin1.csv"
# CP1252 has the euro sign and typographic quotes and dashes, which ISO-8859-1 lacks.
printf '%s\r\n' "${tricky[@]}" '-1,"€ 12,50 im Café",€5,€' '9,„Zitat“ – Ende,-9,—' \
    >"$work/tricky-cp1252.csv"
# Beyond any code page, read in characters.
printf '%s\n' "${tricky[@]}" '8,東京 Trading,80,東' '-7,😀 smile,-7,😀' '6,Жанна Зоë,6,Ж' \
    >"$work/tricky-utf8.csv"
# Fields that a layout gives back as they are: no trailing blanks, no line breaks, no zero fill.
printf '%s\r\n' 'sku,name,note,price' '007,Café „Zur Post“,"€ 12,50",-3.50' \
    'A-1,"say ""hi""",Señor Muñoz,+7' ',Grüße,,0' '0042,"x;y, z",ß,' >"$work/roundtrip-cp1252.csv"

# Starts counted from 1, gaps between the fields, a zero fill, a right-aligned field with blanks
# and a pad outside ASCII (one byte in both code pages, one character in UTF-8).
cat >"$work/tricky-layout.csv" <<'EOF'
column,start,length,align,pad
code,1,6,right,0
text,8,30,left," "
amount,39,8,right," "
tag,48,3,left,·
EOF

# name|input|reading options|layout: a file, "saved" for --save-layout of a whole-file run, or
# "widths:LIST:RIGHT:SEP"|encoding|width unit|eol|checks: exact, replace (--unmappable replace)
cases=(
    "tricky-latin1|$work/tricky-latin1.csv|--csv|$work/tricky-layout.csv|ISO-8859-1|bytes|crlf|"
    "tricky-latin1-widths|$work/tricky-latin1.csv|--csv|widths:6,30,8,3:1,3:/|ISO-8859-1|bytes|lf|"
    "tricky-cp1252|$work/tricky-cp1252.csv|--csv|$work/tricky-layout.csv|CP1252|bytes|lf|"
    "tricky-cp1252-saved|$work/tricky-cp1252.csv|--csv|saved|CP1252|bytes|none|"
    "tricky-utf8|$work/tricky-utf8.csv|--csv|$work/tricky-layout.csv|UTF-8|chars|crlf|"
    "tricky-utf8-saved|$work/tricky-utf8.csv|--csv|saved|UTF-8|chars|none|"
    "roundtrip-cp1252|$work/roundtrip-cp1252.csv|--csv|saved|CP1252|bytes|crlf|exact"
    "address-book|$samples/address-book.csv|--csv|saved|CP1252|bytes|crlf|exact"
    "contacts-quoted|$samples/contacts-quoted.csv|--csv --header|saved|ISO-8859-1|bytes|crlf|replace"
    "contacts-quoted-utf8|$samples/contacts-quoted.csv|--csv|saved|UTF-8|chars|lf|"
    "inventory|$samples/inventory-crlf.csv|--csv --header|saved|CP1252|bytes|lf|exact"
    "ledger|$samples/ledger-semicolon.csv|--csv -d ;|saved|ISO-8859-1|bytes|crlf|exact"
    "orders|$samples/orders-large.csv|--csv --header|saved|ISO-8859-1|bytes|none|exact"
    "price-list|$samples/price-list.csv|--csv --header|saved|CP1252|bytes|crlf|exact"
    "survey-ragged|$samples/survey-ragged.csv|--csv|saved|ISO-8859-1|bytes|lf|exact"
)

cat >"$work/compare.py" <<'EOF'
"""Checks a fixed-width output and its way back against the CSV input they came from."""
import codecs
import csv
import sys

args = dict(arg.split("=", 1) for arg in sys.argv[1:])
codec = codecs.lookup(args["encoding"]).name
by_bytes = args["unit"] == "bytes"
checks = args["checks"].split(",")

with open(args["source"], encoding="utf-8-sig", newline="") as f:
    records = list(csv.reader(f, delimiter=args["delimiter"]))
names = None
if args["header"] == "1":
    names, records = records[0], records[1:]


def width(text):
    return len(text.encode(codec)) if by_bytes else len(text)


def written(field):
    """The field as the output holds its text: line breaks as blanks, unmappables replaced."""
    field = field.replace("\r", " ").replace("\n", " ")
    if "replace" in checks:
        field = field.encode(codec, errors="replace").decode(codec)
    return field


def padded(field, length, right, pad):
    """The field filled to its length with its pad; a zero fill keeps the sign in front."""
    fill = pad * (length - width(field))
    if right and pad == "0" and field[:1] in ("-", "+"):
        return field[0] + fill + field[1:]
    return fill + field if right else field + fill


def trimmed(value, right, pad):
    """The field as the way back reads it: its pads removed."""
    if pad != " " and value.strip(" ") == "":
        return ""
    if right and pad == "0":
        sign = value[:1] if value[:1] in ("-", "+") else ""
        digits = value[len(sign):].lstrip("0")
        if len(digits) < len(value) - len(sign) and not digits[:1].isdigit():
            digits = "0" + digits
        return sign + digits
    return value.lstrip(pad) if right else value.rstrip(pad)


# The columns: (name, start, length, right, pad), and what follows each field with widths.
if args["layout"].startswith("widths:"):
    lengths, rights, separator = args["layout"].split(":")[1:]
    rights = {int(n) for n in rights.split(",") if n}
    columns, start = [], 0
    for number, length in enumerate(map(int, lengths.split(",")), start=1):
        columns.append((str(number), start, length, number in rights, " "))
        start += length + width(separator)
else:
    separator = None
    with open(args["layout"], encoding="utf-8-sig", newline="") as f:
        rows = list(csv.DictReader(f))
    base = 1 if rows and int(rows[0]["start"]) == 1 else 0
    columns = [(row["column"], int(row["start"]) - base, int(row["length"]),
                (row.get("align") or "left") == "right", row.get("pad") or " ") for row in rows]
record_length = max(start + length + width(separator or "") for _, start, length, _, _ in columns)

faults = []
expected_lines, expected_rows = [], []
for number, record in enumerate(records, start=1):
    line, row = "", []
    for index, (name, start, length, right, pad) in enumerate(sorted(columns, key=lambda c: c[1])):
        line += " " * (start - width(line))
        if index < len(record):
            field = written(record[index])
            if width(field) > length:
                faults.append(f"record {number}, column {name!r}: {field!r} is wider than {length}")
            value = padded(field, length, right, pad)
        else:
            value = " " * length
        line += value + (separator or "")
    line += " " * (record_length - width(line))
    expected_lines.append(line)
    expected_rows.append([trimmed(padded(written(record[i]), length, right, pad), right, pad)
                          if i < len(record) else "" for i, (_, _, length, right, pad) in enumerate(columns)])
    if "exact" in checks:
        original = record + [""] * (len(columns) - len(record))
        if expected_rows[-1] != original:
            faults.append(f"record {number}: an exact case whose fields lose something: {original}")

# The output: every record decodes, and is the input's fields placed by the layout.
with open(args["output"], "rb") as f:
    output = f.read()
if args["eol"] == "none":
    size = record_length
    if by_bytes:
        pieces = [output[at:at + size] for at in range(0, len(output), size)]
    else:
        text = output.decode(codec)
        pieces = [text[at:at + size].encode(codec) for at in range(0, len(text), size)]
else:
    end = b"\r\n" if args["eol"] == "crlf" else b"\n"
    if output and not output.endswith(end):
        faults.append(f"the output does not end in {end!r}")
    pieces = output[:-len(end)].split(end) if output else []
if len(pieces) != len(expected_lines):
    faults.append(f"{len(expected_lines)} records went in, the output holds {len(pieces)}")
for number, (piece, expected) in enumerate(zip(pieces, expected_lines), start=1):
    try:
        line = piece.decode(codec)
    except UnicodeDecodeError as error:
        faults.append(f"record {number} does not decode as {codec}: {error}")
        continue
    if line != expected:
        faults.append(f"record {number}: expected {expected!r}, wrote {line!r}")

# A layout saved from the whole file: each column as wide as its widest field (at least 1).
if args["saved"] == "1":
    for index, (name, _, length, _, _) in enumerate(columns):
        widest = max([width(written(r[index])) for r in records if index < len(r)] + [1])
        if length != widest:
            faults.append(f"the saved layout gives column {name!r} {length}, its widest field is {widest}")

# The way back: the layout's names, then the fields without their pads.
with open(args["back"], encoding="utf-8", newline="") as f:
    back = list(csv.reader(f))
column_names = [c[0] for c in columns]
if not back or back[0] != column_names:
    faults.append(f"the way back's first row {back[:1]} is not the layout's names {column_names}")
back = back[1:]
if len(back) != len(expected_rows):
    faults.append(f"{len(expected_rows)} records went in, the way back gave {len(back)}")
for number, (row, expected) in enumerate(zip(back, expected_rows), start=1):
    if row != expected:
        faults.append(f"record {number} back: expected {expected}, read {row}")

if faults:
    print(f"{args['source']}: {len(faults)} faults, the first ones:")
    print("\n".join(faults[:10]))
    sys.exit(1)
replaced = output.count(b"?") - sum(f.count("?") for r in records for f in r)
print(f"{len(records)} records decode as {codec} and read back" +
      (f", {replaced} characters written as '?'" if "replace" in checks else ""))
EOF

status=0
for entry in "${cases[@]}"; do
    IFS='|' read -r name input options layout encoding unit eol checks <<<"$entry"
    read -ra reading <<<"$options --width-unit $unit --encoding $encoding"
    header=0
    [[ " $options " == *" --header "* ]] && header=1
    delimiter=,
    [[ " $options " =~ " -d "(.)" " ]] && delimiter=${BASH_REMATCH[1]}
    [[ ",$checks," == *,replace,* ]] && reading+=(--unmappable replace)
    saved=0
    back_layout=$layout # the layout the way back reads by
    placing=(--layout "$layout")
    if [ "$layout" = saved ]; then
        saved=1
        layout=$work/$name-layout.csv
        back_layout=$layout
        placing=(--layout "$layout")
        "$cli" "${reading[@]}" --whole-file --sep '' --save-layout "$layout" -q - \
            <"$input" >/dev/null
    elif [[ $layout == widths:* ]]; then
        IFS=: read -r _ widths right separator <<<"$layout"
        back_layout=$work/$name-layout.csv
        placing=(--widths "$widths" --right "$right" --sep "$separator" --save-layout "$back_layout")
    fi
    "$cli" "${reading[@]}" "${placing[@]}" --eol "$eol" -q - <"$input" >"$work/$name.txt" 2>"$work/$name.err" || {
        echo "$name: the conversion failed:"
        cat "$work/$name.err"
        status=1
        continue
    }
    back_eol=()
    [ "$eol" = none ] && back_eol=(--eol none)
    "$cli" --to-csv --layout "$back_layout" --encoding "$encoding" --width-unit "$unit" "${back_eol[@]}" \
        --header -q - <"$work/$name.txt" >"$work/$name.back.csv" 2>"$work/$name.err" || {
        echo "$name: the way back failed:"
        cat "$work/$name.err"
        status=1
        continue
    }
    if result=$("$python" "$work/compare.py" source="$input" delimiter="$delimiter" header=$header \
        layout="$layout" encoding="$encoding" unit="$unit" eol="$eol" checks="$checks" \
        saved=$saved output="$work/$name.txt" back="$work/$name.back.csv"); then
        echo "$name: $result"
    else
        echo "$result"
        echo "$name: differs ($options, $layout, --encoding $encoding, --width-unit $unit, --eol $eol)"
        status=1
    fi
done
exit $status
