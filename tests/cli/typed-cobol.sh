#!/usr/bin/env bash
# Typed fields read by a real COBOL runtime. padwright-cli writes a table of tricky payments as the
# 80-byte record that typed-cobol/read-payments.cob declares; GnuCOBOL reads each file and prints
# every field and the totals; Python's decimal module says, from the CSV, what it must print.
# - The amount is PIC S9(7)V99 with its sign in the last digit. GnuCOBOL reads IBM's overpunch
#   (sign zoned) when compiled with -fsign=EBCDIC, and 0x70..0x79 for a negative last digit (sign
#   zoned-ascii) with -fsign=ASCII, its default here: each layout is read by its own build, once as
#   CR LF lines in ISO-8859-1 (LINE SEQUENTIAL) and once as records without row ends in UTF-8.
# - A value that fits no field fails its file: exit 1, its line and column named, nothing written.
# - The way back (--to-csv) gives every value in canonical form, for each sign convention.
# usage: typed-cobol.sh PADWRIGHT_CLI
# Exit status: 0 when all agree, 1 on a mismatch, 77 (skipped) without cobc or python3.
set -euo pipefail
cli=$1
here=$(cd "$(dirname "$0")" && pwd)

skip() {
    # scripts/test.sh prints the line after "...: Skipped" as the reason.
    echo "$0: Skipped"
    echo "$1"
    exit 77
}
command -v cobc >/dev/null || skip "cobc is not installed (Debian package gnucobol3)"
python=
for candidate in /usr/bin/python3 python3; do
    if "$candidate" -c 'import csv, decimal' 2>/dev/null; then
        python=$candidate
        break
    fi
done
[ -n "$python" ] || skip "python3 is not installed (Debian package python3)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}

# id, name, amount (decimal point '.'), fee (decimal comma), paid: zeros of both signs, a cent
# owed, the ends of S9(7)V99, both kinds of thousands separators, empty amounts, blanks around a
# value, leap days, letters beyond ASCII, a name of exactly 30 bytes in UTF-8.
payments=(
    'id,name,amount,fee,paid'
    '1,Zero,0,"0,00",2024-01-01'
    '2,Negative zero,-0,"-0,00",2024-02-28'
    '3,One cent owed,-0.01,"-0,01",2023-12-31'
    '4,Largest,9999999.99,"9.999.999,99",2000-02-29'
    '5,Smallest,-9999999.99,-9999999,1999-12-31'
    '6,Thousands parted,"1,234,567.89","1.234.567,89",2024-03-01'
    '7,Empty amounts,,,2024-06-30'
    '8,José Müller,-12.5,"12,5",2024-02-29'
    '99999999,Zoë Brûlé-Ünal & Söhne AG, +42 ,"-42,10",2024-12-31'
)
printf '%s\r\n' "${payments[@]}" >"$work/payments.csv"

# The record as read-payments.cob declares it; $1 is the amount's sign. The fee is there twice,
# SIGN LEADING SEPARATE and SIGN TRAILING SEPARATE; a nameless blank constant is the filler.
record_layout() {
    cat <<EOF
column,start,length,type,scale,sign,decimal,format,value
kind,1,1,constant,,,,,D
id,2,8,number,0,none,,,
name,10,30,text,,,,,
amount,40,9,number,2,$1,,,
fee,49,10,number,2,leading,",",,
fee,59,10,number,2,trailing,",",,
paid,69,8,date,,,,YYYYMMDD,
,77,4,constant,,,,,
EOF
}

# A small record per sign convention for the way back: $1 the sign, $2 the point (empty: implied).
roundtrip_layout() {
    cat <<EOF
column,start,length,type,scale,sign,point,decimal,format,value
kind,1,1,constant,,,,,,R
id,2,8,number,0,none,,,,
name,10,30,text,,,,,,
amount,40,11,number,2,$1,"$2",,,
fee,51,11,number,2,$1,"$2",",",,
paid,62,8,date,,,,,YYYYMMDD,
EOF
}

cat >"$work/expect.py" <<'EOF'
"""What the payments must come to, by Python's csv and decimal modules.

expect.py cobol CSV ENCODING      read-payments' output for the CSV written in ENCODING
expect.py back CSV RETURNED       checks the way back of the CSV, read as CSV
expect.py unsigned CSV            the CSV's rows whose amount and fee are not negative
"""
import csv
import datetime
import itertools
import sys
from decimal import Decimal

CENT = Decimal("0.01")


def number(text, mark):
    """An amount as the CSV writes it: blanks around it, the other mark parting thousands."""
    text = text.strip()
    if not text:
        return Decimal("0.00")  # an empty amount is written as zero
    group = "," if mark == "." else "."
    value = Decimal(text.replace(group, "").replace(mark, ".")).quantize(CENT)
    return value if value else Decimal("0.00")  # and a negative zero as zero


def payments(path):
    with open(path, encoding="utf-8", newline="") as f:
        rows = list(csv.reader(f))
    return rows[0], [(int(r[0]), r[1], number(r[2], "."), number(r[3], ","),
                      datetime.date.fromisoformat(r[4]).isoformat(), r) for r in rows[1:]]


def cobol(source, encoding):
    lines, amounts, fees = [], Decimal(0), Decimal(0)
    _, rows = payments(source)
    for id_, name, amount, fee, paid, _ in rows:
        name += " " * (30 - len(name.encode(encoding)))  # PIC X(30) holds bytes
        lines.append(f"D|{id_:>8}|{name}|{amount:>12}|{fee:>12}|{fee:>12}|{paid}|YYYYYY")
        amounts += amount
        fees += fee
    lines += [f"total amount|{amounts:>14}", f"total fee|{fees:>14}", f"records|{len(rows):06}"]
    sys.stdout.buffer.write("".join(line + "\n" for line in lines).encode(encoding))


def back(source, returned):
    header, rows = payments(source)
    want = [header] + [[str(i), n, str(a), str(f), p] for i, n, a, f, p, _ in rows]
    with open(returned, encoding="utf-8", newline="") as f:
        got = list(csv.reader(f))
    wrong = [(line, g, w) for line, (g, w) in enumerate(itertools.zip_longest(got, want), 1) if g != w]
    for line, g, w in wrong:
        print(f"{returned}: line {line} is {g}, not {w}")
    sys.exit(1 if wrong else 0)


def unsigned(source):
    header, rows = payments(source)
    out = csv.writer(sys.stdout, lineterminator="\r\n")
    out.writerows([header] + [r for _, _, a, f, _, r in rows if a >= 0 and f >= 0])


if __name__ == "__main__":
    {"cobol": cobol, "back": back, "unsigned": unsigned}[sys.argv[1]](*sys.argv[2:])
EOF

# convert OUTPUT_DIR ARGS...: CSV with a header to fixed width, checked, into OUTPUT_DIR.
convert() {
    local out=$1
    shift
    mkdir -p "$out"
    "$cli" -q --csv --header --verify -o "$out" "$@"
}

# COBOL reads each zoned sign with its own build, as lines and as fixed records.
for sign in zoned zoned-ascii; do
    record_layout "$sign" >"$work/$sign.csv"
    case $sign in
    zoned) fsign=EBCDIC ;;
    zoned-ascii) fsign=ASCII ;;
    esac
    cobc -x -free -fsign="$fsign" -o "$work/read-$sign" "$here/typed-cobol/read-payments.cob"
    # mode, encoding, row end, bytes a record takes
    for run in "line ISO-8859-1 crlf 82" "fixed UTF-8 none 80"; do
        read -r mode encoding eol size <<<"$run"
        out=$work/$sign-$mode
        if ! convert "$out" --layout "$work/$sign.csv" --encoding "$encoding" --eol "$eol" \
            "$work/payments.csv"; then
            fail "$sign, $mode records: padwright-cli failed"
            continue
        fi
        bytes=$(stat -c %s "$out/payments.txt")
        [ "$bytes" -eq $((size * (${#payments[@]} - 1))) ] ||
            fail "$sign, $mode records: $bytes bytes, not $size for each record"
        "$python" "$work/expect.py" cobol "$work/payments.csv" "$encoding" >"$out/expected"
        if ! "$work/read-$sign" "$mode" "$out/payments.txt" >"$out/read" 2>&1 ||
            ! diff -u "$out/expected" "$out/read"; then
            fail "$sign, $mode records: GnuCOBOL (-fsign=$fsign) read other values, above"
        fi
    done
done

# A value that fits no field fails its file: exit 1, its line and column named, no file left.
# Each case: the column at fault | the record on line 3.
refusals=(
    '3|10,Too large,10000000.00,"0,00",2024-01-01'
    '3|11,Not a number,N/A,"0,00",2024-01-01'
    '4|12,Too large too,0,"-10.000.000,00",2024-01-01'
    '5|13,No such day,1.00,"0,00",2023-02-29'
)
for index in "${!refusals[@]}"; do
    refusal=${refusals[$index]}
    column=${refusal%%|*}
    record=${refusal#*|}
    out=$work/refused-$index
    mkdir -p "$out"
    printf '%s\r\n' "${payments[0]}" "${payments[1]}" "$record" >"$work/refused.csv"
    code=0
    "$cli" -q --csv --header --verify --layout "$work/zoned.csv" --encoding ISO-8859-1 \
        -o "$out" "$work/refused.csv" 2>"$out.err" || code=$?
    [ "$code" -eq 1 ] || fail "'$record': exit status $code, not 1"
    grep -q "line 3, column $column" "$out.err" ||
        fail "'$record': the message names no line 3, column $column: $(cat "$out.err")"
    [ -z "$(ls -A "$out")" ] || fail "'$record': left $(ls -A "$out")"
done

# CSV -> fixed -> CSV for every sign convention, with a point implied or written.
"$python" "$work/expect.py" unsigned "$work/payments.csv" >"$work/unsigned.csv"
conventions=('minus|.' 'leading|' 'trailing|,' 'zoned|' 'zoned-ascii|.' 'zoned-leading|' 'none|')
for convention in "${conventions[@]}"; do
    sign=${convention%|*}
    input=$work/payments.csv
    [ "$sign" = none ] && input=$work/unsigned.csv
    out=$work/back-$sign
    roundtrip_layout "$sign" "${convention#*|}" >"$out.csv"
    if ! convert "$out" --layout "$out.csv" --encoding ISO-8859-1 --eol none "$input" ||
        ! "$cli" -q --to-csv --header --layout "$out.csv" --encoding ISO-8859-1 --eol none \
            -o "$out" "$out/$(basename "$input" .csv).txt"; then
        fail "$sign: padwright-cli failed"
        continue
    fi
    "$python" "$work/expect.py" back "$input" "$out/$(basename "$input")" ||
        fail "$sign: the way back differs from the input, above"
done
exit $status
