#!/usr/bin/env bash
# Runs padwright-cli --layout as the map step of a Dask job: a CSV file cut at record ends into
# pieces, each piece converted by a worker process from standard input, the outputs joined in order
# must equal the whole file's conversion byte for byte.
# usage: layout-dask.sh PADWRIGHT_CLI
# Exit status: 0 when they are equal, 1 when not, 77 (skipped) without dask.distributed.
set -euo pipefail
cli=$1

python=
# Debian's python3-distributed installs into the system interpreter, which need not be first in PATH.
for candidate in python3 /usr/bin/python3; do
    if "$candidate" -c 'import dask.distributed' 2>/dev/null; then
        python=$candidate
        break
    fi
done
if [ -z "$python" ]; then
    # scripts/test.sh prints the line after "...: Skipped" as the reason.
    echo "$0: Skipped"
    echo "no python3 here can import dask.distributed (Debian packages python3-dask, python3-distributed)"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The workers are started as new processes that import the main module, hence a file and the guard.
cat >"$work/scale.py" <<'EOF'
import subprocess
import sys

RECORDS = 40000
PIECES = 8
NAMES = ["Okafor, Chidi", "Zoë", "Жанна", "Brennan", "東京 Trading", 'Say "hi" Ltd', "Åsa"]
CITIES = ["Bristol", "Köln", "Москва", "大阪", "Galway, IE", "Zürich"]


def quoted(field):
    if any(c in field for c in ',"\r\n'):
        return '"' + field.replace('"', '""') + '"'
    return field


def generate():
    """Returns the file's records as encoded CSV, each with its own record end."""
    records = []
    for n in range(RECORDS):
        note = f"batch {n % 13}, shelf {n % 7}"
        if n % 97 == 0:
            note += "\r\nsecond line" if n % 2 else "\nsecond line, too"
        amount = f"{(n * 7919) % 200000 - 100000}.{n % 100:02d}"
        fields = [str(n), NAMES[n % len(NAMES)], CITIES[(n // 3) % len(CITIES)], note, amount]
        end = "\n" if n % 5 == 0 else "\r\n"
        records.append(",".join(quoted(f) for f in fields).encode() + end.encode())
    return records


def layout_for(records):
    """Gives each column its longest value's bytes, a blank between columns, amounts zero-filled."""
    import csv
    import io

    rows = list(csv.reader(io.StringIO(b"".join(records).decode(), newline="")))
    lines = ["column,start,length,align,pad"]
    start = 0
    for column, name in enumerate(["id", "name", "city", "note", "amount"]):
        length = max(len(row[column].encode()) for row in rows)
        align, pad = ("right", "0") if name == "amount" else ("left", " ")
        lines.append(f'{name},{start},{length},{align},"{pad}"')
        start += length + 1
    return "\n".join(lines) + "\n"


def convert(cli, layout, piece):
    done = subprocess.run([cli, "--csv", "--layout", layout, "-q", "-"], input=piece,
                          capture_output=True)
    if done.returncode != 0:
        raise RuntimeError(f"padwright-cli exited {done.returncode}: {done.stderr.decode()}")
    return done.stdout


def main():
    from dask.distributed import Client, LocalCluster

    cli, work = sys.argv[1:3]
    records = generate()
    source = f"{work}/source.csv"
    layout = f"{work}/layout.csv"
    with open(source, "wb") as f:
        f.write(b"".join(records))
    with open(layout, "w", encoding="utf-8") as f:
        f.write(layout_for(records))
    with open(source, "rb") as f:
        whole = convert(cli, layout, f.read())

    size = len(records) // PIECES + 1
    pieces = [b"".join(records[at:at + size]) for at in range(0, len(records), size)]
    cluster = LocalCluster(n_workers=2, processes=True, threads_per_worker=1,
                           dashboard_address=None, local_directory=work)
    try:
        client = Client(cluster)
        try:
            futures = [client.submit(convert, cli, layout, piece, pure=False) for piece in pieces]
            joined = b"".join(client.gather(futures))
        finally:
            client.close()
    finally:
        cluster.close()

    if joined != whole:
        at = next((i for i, (a, b) in enumerate(zip(joined, whole)) if a != b),
                  min(len(joined), len(whole)))
        print(f"the {len(pieces)} pieces joined ({len(joined)} bytes) differ from the whole file's "
              f"output ({len(whole)} bytes) from byte {at}:")
        print(f"  pieces: {joined[max(0, at - 40):at + 40]!r}")
        print(f"  whole:  {whole[max(0, at - 40):at + 40]!r}")
        sys.exit(1)
    print(f"{len(records)} records in {len(pieces)} pieces on 2 workers: the same {len(whole)} bytes")


if __name__ == "__main__":
    main()
EOF

cd "$work"
"$python" "$work/scale.py" "$cli" "$work"
