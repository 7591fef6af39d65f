#!/usr/bin/python3
"""Writes a corpus of real tables, as exported and rewritten in other dialects, with the reading each
file should be found to have: the data tables that Debian packages ship (statistics datasets, the
test data of other CSV readers, reference tables).

    detect-real-corpus.py FOLDER [--variants N] [--seed S] [--per-package N]

To rebuild it on a fresh machine, install the packages first (they only bring files; nothing of
them is run):

    apt-get install --no-install-recommends $(bench/detect-real-corpus.py --packages)

Each .csv or .tsv file (gzipped too) of those packages that reads as a table (at least 3 records
and 2 fields, 90% of its records with the most common number of fields, for one of , ; | tab) is
one table; identical tables count once. Its first records that have fewer fields than that (a
title, a comment) are kept and marked. Whether its first record is a header is judged here, apart
from the detectors: it is, when it holds no number where the column below holds numbers, or when
it holds text over a column of numbers; HEADERLESS and HEADED correct that judgement where it is
wrong (checked by eye); TITLED marks the tables whose first record is a title over the header. Each table gives its file as it is, then N files rewritten by Python's csv
writer in a dialect drawn at random (delimiter , ; | or tab, quoting minimal, all or nonnumeric, CR
LF or LF, header kept or dropped), at most 3,000 records.

A file is quoted when a " opens a field anywhere in it, in its first 64 KiB or further on.
FOLDER gets the files and truth.tsv: one line a file,
NAME<TAB>DELIMITER-WORD<TAB>QUOTED<TAB>HEADER<TAB>LEAD, with 1 or 0; LEAD is 1 when the file starts
with a title or comment line (detect-score.py counts the misses of such files apart).
"""

import argparse
import csv
import gzip
import hashlib
import importlib.util
import io
import os
import random
import re
import subprocess
import sys

SAMPLE = 65536
WORDS = {",": "comma", ";": "semicolon", "\t": "tab", "|": "pipe"}
PACKAGES = [
    "python3-statsmodels", "python3-sklearn", "python3-vega-datasets", "python3-libpysal",
    "python3-bioframe", "python3-fluids", "r-cran-data.table", "r-cran-vroom", "r-cran-readr",
    "r-cran-kutils", "r-cran-dslabs", "r-cran-palmerpenguins", "r-cran-hmisc", "r-cran-spatstat.data",
    "r-cran-rpact", "r-cran-cmstatr", "r-cran-upsetr", "r-cran-publish", "r-cran-rio",
    "node-csv-spectrum", "librust-csv-dev", "cl-csv", "libtext-csv-encoded-perl", "libcsv-ocaml-dev",
    "gdal-data", "ieee-data", "homebank-data", "xlsx2csv", "glpk-utils", "rows", "distro-info-data",
]
# Corrections, checked by eye, to the judgement of the first record, by the end of the file's path:
# data although it looks like names; names although it looks like data; a title (a count of rows
# and columns, an empty record) over the header; and tables whose first record nobody can tell
# (anonymised letters, a converter's test sheets).
HEADERLESS = ("rio/examples/noheader.csv", "hyperlinks_continous.csv", "test/timeformat.csv", "test/utf8.csv")
HEADED = ("statsmodels/datasets/fertility/fertility.csv", "fertility-two-countries-example.csv")
TITLED = ("boston_house_prices.csv", "data/iris.csv", "data/breast_cancer.csv", "data/wine_data.csv",
          "test/empty_row.csv")
EXCLUDED = ("data.table/tests/grr.csv.gz", "test/last-column-empty.csv", "test/xlsx2csv-test-file.csv")
# At most this many tables with the same first record (families of tables of one shape).
SAME_NAMES = 3
MAX_RECORDS = 3000
NUMBER = re.compile(r"^\s*[-+]?(\d+([.,]\d*)?|[.,]\d+)([eE][-+]?\d+)?%?\s*$")


def files_of(package):
    try:
        listed = subprocess.run(["dpkg", "-L", package], capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        print(f"not installed: {package}", file=sys.stderr)
        return []
    return sorted(p for p in listed.splitlines() if re.search(r"\.(csv|tsv)(\.gz)?$", p) and os.path.isfile(p))


def text_of(path):
    try:
        with open(path, "rb") as f:
            data = f.read(8 << 20)
        if path.endswith(".gz"):
            data = gzip.decompress(data)
        return data.decode("utf-8").removeprefix("\ufeff")
    except (OSError, EOFError, UnicodeDecodeError, gzip.BadGzipFile):
        return None


def as_table(text, path):
    """(delimiter, rows, lead) when text reads as a table, else None."""
    candidates = ["\t", ",", ";", "|"] if re.search(r"\.tsv", path) else [",", ";", "\t", "|"]
    for delimiter in candidates:
        try:
            rows = [r for r in csv.reader(io.StringIO(text, newline=""), delimiter=delimiter) if r]
        except csv.Error:
            continue
        rows = rows[: MAX_RECORDS + 10]
        if len(rows) < 3:
            continue
        counts = {}
        for r in rows:
            counts[len(r)] = counts.get(len(r), 0) + 1
        common = max(counts, key=counts.get)
        if common < 2 or counts[common] < 0.9 * len(rows):
            continue
        lead = 0
        while lead < len(rows) and (len(rows[lead]) <= common // 2 or rows[lead][0].startswith("#")):
            lead += 1
        if len(rows) - lead >= 3:
            return delimiter, rows, lead
    return None


def is_number(value):
    return bool(NUMBER.match(value))


def judged_header(rows):
    first, below = rows[0], rows[1:]
    for column, name in enumerate(first):
        values = [r[column] for r in below if column < len(r) and r[column].strip()]
        numbers = sum(map(is_number, values))
        if values and numbers >= 0.8 * len(values) and not is_number(name):
            return True  # text over numbers
    return not any(is_number(name) for name in first) and len(set(first)) > len(first) // 2


# The rewriting rules the project's own detection corpus uses: a value written as a number, and the
# quoting styles.
_SHARED = importlib.util.spec_from_file_location(
    "detect_corpus", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "cli", "detect-corpus.py"))
_shared = importlib.util.module_from_spec(_SHARED)
_SHARED.loader.exec_module(_shared)
number = _shared.number
QUOTINGS = _shared.QUOTINGS


def opens_quote(data, delimiter):
    """Whether a " opens a field anywhere in the file: at a line's start or after a delimiter."""
    text = data.decode("utf-8", "ignore")
    return text.startswith('"') or f'{delimiter}"' in text or '\n"' in text


def rewrite(rows, delimiter, quoting, ending):
    out = io.StringIO()
    writer = csv.writer(out, delimiter=delimiter, quoting=QUOTINGS[quoting], lineterminator=ending)
    for row in rows:
        writer.writerow([number(v) for v in row] if quoting == "nonnumeric" else row)
    return out.getvalue().encode("utf-8")


def tables(per_package):
    seen = set()
    firsts = {}
    for package in PACKAGES:
        taken = 0
        for path in files_of(package):
            if taken >= per_package:
                break
            text = text_of(path)
            # A lone CR ends no record for padwright-cli: such files are one record to it.
            if not text or path.endswith(EXCLUDED) or ("\r" in text and "\n" not in text):
                continue
            table = as_table(text, path)
            if not table:
                continue
            delimiter, rows, lead = table
            digest = hashlib.sha1("\n".join("\x1f".join(r) for r in rows[lead:]).encode()).digest()
            first = tuple(rows[lead])
            if digest in seen or firsts.get(first, 0) >= SAME_NAMES:
                continue
            seen.add(digest)
            firsts[first] = firsts.get(first, 0) + 1
            taken += 1
            if path.endswith(TITLED):
                lead, header = max(lead, 1), False
            else:
                header = (judged_header(rows[lead:]) or path.endswith(HEADED)) and not path.endswith(HEADERLESS)
            yield package, path, text, delimiter, rows, lead, header


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder", nargs="?")
    parser.add_argument("--variants", type=int, default=3)
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--per-package", type=int, default=60)
    parser.add_argument("--packages", action="store_true", help="print the packages the tables come from")
    args = parser.parse_args()
    if args.packages:
        print(" ".join(PACKAGES))
        return
    rng = random.Random(args.seed)
    os.makedirs(args.folder, exist_ok=True)
    truth = []
    sources = []
    for number_, (package, path, text, delimiter, rows, lead, header) in enumerate(tables(args.per_package)):
        stem = f"{number_:03d}-{re.sub(r'[^A-Za-z0-9]+', '-', os.path.basename(path).split('.')[0])[:30]}"
        sources.append(f"{stem}\t{package}\t{path}\n")
        original = text.encode("utf-8")
        # As exported: whole, or its first MAX_RECORDS lines.
        lines = original.split(b"\n")
        data = b"\n".join(lines[:MAX_RECORDS]) + (b"\n" if len(lines) > MAX_RECORDS else b"")
        files = [(f"{stem}-0.csv", data, delimiter, header)]
        for n in range(1, args.variants + 1):
            out_delimiter = rng.choice(list(WORDS))
            quoting = rng.choice(list(QUOTINGS))
            ending = rng.choice(["\r\n", "\n"])
            keep = header and rng.random() < 0.7
            body = rows[: lead] + rows[lead + (0 if keep or not header else 1):][:MAX_RECORDS]
            files.append((f"{stem}-{n}.csv", rewrite(body, out_delimiter, quoting, ending), out_delimiter, keep))
        for name, data, out_delimiter, with_header in files:
            with open(os.path.join(args.folder, name), "wb") as f:
                f.write(data)
            quoted = opens_quote(data, out_delimiter)
            truth.append((name, out_delimiter, quoted, with_header, lead > 0))
    with open(os.path.join(args.folder, "truth.tsv"), "w", encoding="utf-8") as f:
        for name, delimiter, quoted, header, lead in truth:
            f.write(f"{name}\t{WORDS[delimiter]}\t{int(quoted)}\t{int(header)}\t{int(lead)}\n")
    with open(os.path.join(args.folder, "sources.tsv"), "w", encoding="utf-8") as f:
        f.writelines(sources)
    print(f"{len(sources)} tables, {len(truth)} files in {args.folder}", file=sys.stderr)


if __name__ == "__main__":
    main()
