#!/usr/bin/python3
"""CleverCSV's readings of a corpus, as padwright-cli --detect would print them, and its time a file.

    detect-clevercsv.py FOLDER SAMPLE-BYTES > FOUND

For each file named in FOLDER/truth.tsv: its first SAMPLE-BYTES bytes (a byte-order mark dropped,
cut to whole characters) go to clevercsv.Detector().detect and clevercsv.Sniffer().has_header;
prints NAME<TAB>WORDS (--csv when the quote character found is ", -d with the delimiter, --header),
then the mean and the slowest time a file on standard error.
"""

import sys
import time

import clevercsv

WORDS = {",": "comma", ";": "semicolon", "\t": "tab", "|": "pipe", ":": "colon", " ": "space"}

folder, size = sys.argv[1], int(sys.argv[2])
names = [line.split("\t")[0] for line in open(f"{folder}/truth.tsv", encoding="utf-8")]
times = []
full = []  # of the samples that are SAMPLE-BYTES long
for name in names:
    with open(f"{folder}/{name}", "rb") as f:
        raw = f.read(size + 3).removeprefix(b"\xef\xbb\xbf")[:size]
    sample = raw.decode("utf-8", "ignore")
    start = time.perf_counter()
    try:
        dialect = clevercsv.Detector().detect(sample)
        header = dialect is not None and clevercsv.Sniffer().has_header(sample)
    except Exception:  # CleverCSV gives up on some samples: counted as found wrong
        dialect, header = None, False
    times.append(time.perf_counter() - start)
    if len(raw) == size:
        full.append(times[-1])
    words = []
    if dialect is not None and dialect.quotechar == '"':
        words.append("--csv")
    delimiter = dialect.delimiter if dialect is not None and dialect.delimiter else ","
    words += ["-d", WORDS.get(delimiter, delimiter)]
    if header:
        words.append("--header")
    print(f"{name}\t{' '.join(words)}")
print(f"clevercsv {size // 1024} KiB: mean {1000 * sum(times) / len(times):.1f} ms a file, "
      f"slowest {1000 * max(times):.0f} ms"
      + (f"; {len(full)} full samples: mean {1000 * sum(full) / len(full):.0f} ms" if full else ""),
      file=sys.stderr)
