#!/usr/bin/python3
"""Scores readings found against a corpus's truth (see detect-corpus.py).

    detect-score.py TRUTH FOUND [--goals] [--label TEXT]

FOUND holds lines NAME<TAB>WORDS as padwright-cli --detect prints them. Prints the share of files
whose delimiter, quotes and header were found right, and the files that were not. A truth line may
have a fifth column, LEAD: 1 for a file that opens with a title or comment line; then the shares are
printed again without those files, and their misses counted apart. With --goals,
exits 1 when the delimiter is found for less than 99% of the files, or quotes or header for less
than 97%.
"""

import argparse
import sys

parser = argparse.ArgumentParser()
parser.add_argument("truth")
parser.add_argument("found")
parser.add_argument("--goals", action="store_true")
parser.add_argument("--label", default="padwright-cli")
args = parser.parse_args()

truth = {}
leading = set()  # files that open with a title or comment line
with open(args.truth, encoding="utf-8") as f:
    for line in f:
        name, delimiter, quoted, header, *lead = line.rstrip("\n").split("\t")
        truth[name] = (delimiter, quoted == "1", header == "1")
        if lead == ["1"]:
            leading.add(name)
found = {}
with open(args.found, encoding="utf-8") as f:
    for line in f:
        name, words = line.rstrip("\n").split("\t")
        words = words.split(" ")
        delimiter = words[words.index("-d") + 1] if "-d" in words else "?"
        found[name.rsplit("/", 1)[-1]] = (delimiter, "--csv" in words, "--header" in words)

right = [0, 0, 0]
plain_right = [0, 0, 0]  # of the files that open with no title or comment line
leading_missed = 0
for name, want in truth.items():
    got = found.get(name, ("missing", None, None))
    for i in range(3):
        right[i] += got[i] == want[i]
        plain_right[i] += got[i] == want[i] and name not in leading
    if got != want:
        print(f"  {name}: found {got}, truth {want}" + (" (title or comment line)" if name in leading else ""))
        leading_missed += name in leading
files = len(truth)
shares = [100.0 * r / files for r in right]
if leading:
    plain = files - len(leading)
    print(f"{args.label}, without the {len(leading)} files opening with a title or comment line "
          f"({leading_missed} of them missed): {plain} files, delimiter {100.0 * plain_right[0] / plain:.1f}%, "
          f"quotes {100.0 * plain_right[1] / plain:.1f}%, header {100.0 * plain_right[2] / plain:.1f}%")
print(f"{args.label}: {files} files, delimiter {shares[0]:.1f}%, quotes {shares[1]:.1f}%, header {shares[2]:.1f}%")
if args.goals and (shares[0] < 99 or shares[1] < 97 or shares[2] < 97):
    print("below the goals: delimiter 99%, quotes and header 97%", file=sys.stderr)
    sys.exit(1)
