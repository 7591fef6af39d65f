#!/usr/bin/env bash
# padwright-cli --detect beside CleverCSV (Debian: python3-clevercsv) on real tables: the data files
# that Debian packages ship, as exported and rewritten in other dialects (bench/detect-real-corpus.py
# says which packages, and how to install them). Prints the share of files whose delimiter, quotes
# and header each tool found right, the files it missed, and its time a file. Not part of CI, and
# not a test: the corpus comes from installed packages, and CleverCSV takes minutes.
#
#     bench/detect-real-compare.sh [BUILD-FOLDER] [CORPUS-FOLDER] [SAMPLE-BYTES]
#
# The corpus is written to CORPUS-FOLDER (default: a temporary folder, removed after) unless it holds
# a truth.tsv already. CleverCSV reads SAMPLE-BYTES of each file (default 65536, what padwright-cli
# reads). The scores go to standard output, each tool's misses to CORPUS-FOLDER/*-missed.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
size=${3:-65536}
python=/usr/bin/python3
"$python" -c 'import clevercsv' 2>/dev/null || { echo "install python3-clevercsv first" >&2; exit 1; }
if [ -n "${2:-}" ]; then
    corpus=$(realpath -m "$2")
else
    corpus=$(mktemp -d)
    trap 'rm -rf "$corpus"' EXIT
fi
[ -f "$corpus/truth.tsv" ] || "$python" bench/detect-real-corpus.py "$corpus"
names=$(cut -f1 "$corpus/truth.tsv")
files=$(wc -l <"$corpus/truth.tsv")

score() { "$python" tests/cli/detect-score.py "$corpus/truth.tsv" "$1" --label "$2" >"$corpus/$3-missed.txt"; tail -n 2 "$corpus/$3-missed.txt"; }

(cd "$corpus" && "$build/bin/padwright-cli" --detect $names) >"$corpus/padwright.tsv"
echo "== padwright-cli --detect ($files files)"
score "$corpus/padwright.tsv" padwright-cli padwright
(cd "$corpus" && "$build/bin/padwright_bench_detect" $names) | grep -v checksum

echo "== CleverCSV $("$python" -c 'import clevercsv; print(clevercsv.__version__)'), $((size / 1024)) KiB samples"
"$python" bench/detect-clevercsv.py "$corpus" "$size" >"$corpus/clevercsv.tsv"
score "$corpus/clevercsv.tsv" clevercsv clevercsv
