#!/usr/bin/python3
"""Scores readings found against a corpus's truth (see detect-corpus.py).

    detect-score.py TRUTH FOUND [--goals] [--label TEXT]

FOUND holds lines NAME<TAB>WORDS as padwright-cli --detect prints them. Prints the share of files
whose delimiter, quotes and header were found right, and the files that were not. With --goals,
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
with open(args.truth, encoding="utf-8") as f:
    for line in f:
        name, delimiter, quoted, header = line.rstrip("\n").split("\t")
        truth[name] = (delimiter, quoted == "1", header == "1")
found = {}
with open(args.found, encoding="utf-8") as f:
    for line in f:
        name, words = line.rstrip("\n").split("\t")
        words = words.split(" ")
        delimiter = words[words.index("-d") + 1] if "-d" in words else "?"
        found[name.rsplit("/", 1)[-1]] = (delimiter, "--csv" in words, "--header" in words)

right = [0, 0, 0]
for name, want in truth.items():
    got = found.get(name, ("missing", None, None))
    for i in range(3):
        right[i] += got[i] == want[i]
    if got != want:
        print(f"  {name}: found {got}, truth {want}")
files = len(truth)
shares = [100.0 * r / files for r in right]
print(f"{args.label}: {files} files, delimiter {shares[0]:.1f}%, quotes {shares[1]:.1f}%, header {shares[2]:.1f}%")
if args.goals and (shares[0] < 99 or shares[1] < 97 or shares[2] < 97):
    print("below the goals: delimiter 99%, quotes and header 97%", file=sys.stderr)
    sys.exit(1)
