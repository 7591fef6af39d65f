#!/usr/bin/python3
"""Writes a corpus of delimited files, each with the reading it should be found to have.

    detect-corpus.py FOLDER [--per-table N] [--seed S]

Tables come from data files of this machine where they are installed (release histories, time
zones, ISO codes, network services, locales) and from tables made here; each is written out by
Python's csv writer in dialects drawn at random: delimiter, quoting, line ends, header or not,
byte-order mark or not, a few rows or all. Small hand-made files add the hard cases. FOLDER gets
the files and truth.tsv: one line a file, NAME<TAB>DELIMITER-WORD<TAB>QUOTED<TAB>HEADER, with 1 or 0.
"""

import argparse
import csv
import io
import json
import os
import random

SAMPLE = 65536
WORDS = {",": "comma", ";": "semicolon", "\t": "tab", "|": "pipe", ":": "colon", " ": "space"}


def read_lines(path):
    try:
        with open(path, encoding="utf-8") as f:
            return [line.rstrip("\n") for line in f]
    except OSError:
        return None


def distro_tables():
    for name in ("debian", "ubuntu"):
        path = f"/usr/share/distro-info/{name}.csv"
        if not os.path.exists(path):
            continue
        with open(path, encoding="utf-8", newline="") as f:
            rows = list(csv.reader(f))
        header, body = rows[0], rows[1:]
        yield f"distro-{name}", header, [r + [""] * (len(header) - len(r)) for r in body]


def zone_tables():
    shapes = {
        "zone.tab": ["country", "coordinates", "zone", "comment"],
        "zone1970.tab": ["countries", "coordinates", "zone", "comment"],
        "iso3166.tab": ["code", "country"],
    }
    for name, header in shapes.items():
        lines = read_lines(f"/usr/share/zoneinfo/{name}")
        if not lines:
            continue
        body = [l.split("\t") for l in lines if l and not l.startswith("#")]
        yield "tz-" + name.split(".")[0], header, [r + [""] * (len(header) - len(r)) for r in body]


def iso_tables():
    for standard in ("3166-1", "3166-2", "4217", "639-3", "15924", "639-5"):
        path = f"/usr/share/iso-codes/json/iso_{standard}.json"
        if not os.path.exists(path):
            continue
        with open(path, encoding="utf-8") as f:
            entries = json.load(f)[standard]
        header = []
        for entry in entries:
            header += [k for k in entry if k not in header]
        yield f"iso-{standard}", header, [[e.get(k, "") for k in header] for e in entries]


def services_table():
    lines = read_lines("/etc/services")
    if not lines:
        return
    body = []
    for line in lines:
        text = line.split("#", 1)
        parts = text[0].split()
        if len(parts) < 2:
            continue
        port, protocol = parts[1].split("/")
        comment = text[1].strip() if len(text) > 1 else ""
        body.append([parts[0], port, protocol, " ".join(parts[2:]), comment])
    yield "services", ["name", "port", "protocol", "aliases", "comment"], body


def locales_table():
    lines = read_lines("/usr/share/i18n/SUPPORTED")
    if not lines:
        return
    body = [l.split(" ", 1) for l in lines if " " in l]
    yield "locales", ["locale", "charset"], body


def made_tables(rng):
    products = ["Apple", "Pear", "Plum, dried", "Fig", "Kiwi (gold)", "Lemon", "Lime", 'Melon 5" slice']
    people = ["Ann Lee", "Bob O'Neil", "Chen, Wei", "Dana Smith-Jones", "Eve", "Fritz Müller", "Zoë", "Ola"]
    sales = []
    for i in range(400):
        sales.append([
            str(1000 + i),
            f"2023-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d}",
            rng.choice(products),
            str(rng.randint(1, 50)),
            f"{rng.uniform(0.2, 99):.2f}",
            rng.choice(people),
        ])
    yield "sales", ["id", "date", "product", "quantity", "price", "customer"], sales
    readings = []
    for i in range(300):
        readings.append([
            f"{rng.randint(0, 23):02d}:{rng.randint(0, 59):02d}:00",
            f"{rng.uniform(-20, 40):.1f}",
            f"{rng.uniform(950, 1050):.1f}",
            str(rng.randint(0, 100)),
            rng.choice(["", "calm", "wind", "rain, light", "storm"]),
        ])
    yield "weather", ["time", "temperature", "pressure", "humidity", "remark"], readings
    words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"]
    notes = []
    for i in range(200):
        notes.append([
            str(i + 1),
            " ".join(rng.choice(words) for _ in range(rng.randint(1, 6))),
            rng.choice(["yes", "no"]),
            f"user{rng.randint(1, 99)}@example.org",
        ])
    yield "notes", ["n", "text", "done", "email"], notes


def number(value):
    """value as a Python number when it is written as one (for QUOTE_NONNUMERIC), else as it is."""
    try:
        if str(int(value)) == value:
            return int(value)
    except ValueError:
        pass
    try:
        if repr(float(value)) == value:
            return float(value)
    except ValueError:
        pass
    return value


QUOTINGS = {"minimal": csv.QUOTE_MINIMAL, "all": csv.QUOTE_ALL, "nonnumeric": csv.QUOTE_NONNUMERIC}


def write_table(header, body, delimiter, quoting, ending, with_header, bom):
    """The file's bytes, and whether a quote opens a field in its first SAMPLE bytes."""
    out = io.StringIO()
    writer = csv.writer(out, delimiter=delimiter, quoting=QUOTINGS[quoting], lineterminator=ending)
    rows = ([header] if with_header else []) + body
    opened = False
    size = 0
    for row in rows:
        start = out.tell()
        writer.writerow([number(v) for v in row] if quoting == "nonnumeric" else row)
        text = out.getvalue()[start:]
        if size < SAMPLE and (text.startswith('"') or delimiter + '"' in text):
            opened = True
        size += len(text.encode("utf-8"))
    data = out.getvalue().encode("utf-8")
    return (b"\xef\xbb\xbf" if bom else b"") + data, opened


# Files made by hand: name, bytes, delimiter, quoted, header.
HARD_CASES = [
    ("hard-semicolon-decimal-commas.csv",
     b"Artikel;Preis;Gewicht\nApfel;1,50;0,2\nBirne;2,25;0,25\nPflaume;0,99;1,5\nFeige;3,10;0,05\n",
     ";", False, True),
    ("hard-semicolon-decimal-commas-no-header.csv",
     b"1,5;2,25;3\n4,75;5,5;6\n7,125;8,0;9\n", ";", False, False),
    ("hard-tab-commas-in-fields.tsv",
     b"city\tnote\tcount\nParis, France\tbig, old, busy\t3\nLyon, France\tsmall\t4\nNice, France\tsea, sun\t5\n",
     "\t", False, True),
    ("hard-one-column.csv", b"Paris\nLyon\nNice\nLille\nNantes\n", ",", False, False),
    ("hard-one-column-numbers.csv", b"1.5\n2.25\n3\n-4\n", ",", False, False),
    ("hard-two-rows.csv", b"name,age\nAnn,42\n", ",", False, True),
    ("hard-two-rows-semicolon.csv", b"x;y\n1;2\n", ";", False, True),
    ("hard-header-of-numbers.csv", b"2019,2020,2021\n1.5,2.5,3.5\n4.5,5.5,6.5\n", ",", False, False),
    ("hard-quoted-line-breaks.csv",
     b'id,note,amount\n1,"first line\nsecond line",10\n2,"one\r\ntwo, three",20\n3,plain,30\n',
     ",", True, True),
    ("hard-quoted-line-breaks-semicolon.csv",
     b'"id";"note"\n"1";"a;\nb"\n"2";"c"\n"3";"d;\ne;\nf"\n', ";", True, True),
    ("hard-pipe-empty-fields.txt", b"a|b|c|d\n1||3|\n|2||4\n5|6|7|8\n", "|", False, True),
    ("hard-colon-quoted-times.csv",
     b'event:at:room\nstart:"09:30":1\nlunch:"12:00":2\nend:"17:45":1\n', ":", True, True),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--per-table", type=int, default=24)
    parser.add_argument("--seed", type=int, default=22)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    os.makedirs(args.folder, exist_ok=True)
    truth = []
    tables = [*distro_tables(), *zone_tables(), *iso_tables(), *services_table(), *locales_table(),
              *made_tables(rng)]
    for table, header, body in tables:
        for n in range(args.per_table):
            delimiter = rng.choice(list(WORDS))
            quoting = rng.choice(list(QUOTINGS))
            ending = rng.choice(["\r\n", "\n"])
            with_header = rng.random() < 0.5
            bom = rng.random() < 0.15
            rows = body[: rng.choice([2, 3, 5, 10, 50, len(body)])]
            data, opened = write_table(header, rows, delimiter, quoting, ending, with_header, bom)
            name = f"{table}-{n:02d}.csv"
            with open(os.path.join(args.folder, name), "wb") as f:
                f.write(data)
            truth.append((name, delimiter, opened, with_header))
    for name, data, delimiter, quoted, header in HARD_CASES:
        with open(os.path.join(args.folder, name), "wb") as f:
            f.write(data)
        truth.append((name, delimiter, quoted, header))
    with open(os.path.join(args.folder, "truth.tsv"), "w", encoding="utf-8") as f:
        for name, delimiter, quoted, header in truth:
            f.write(f"{name}\t{WORDS[delimiter]}\t{int(quoted)}\t{int(header)}\n")


if __name__ == "__main__":
    main()
