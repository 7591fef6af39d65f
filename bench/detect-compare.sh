#!/usr/bin/env bash
# Each file's reading found by padwright-cli --detect and by CleverCSV (Debian: python3-clevercsv)
# on the same corpus (tests/cli/detect-corpus.py): delimiter, quotes and header found right, and the
# time a file; CleverCSV on samples of 4 KiB and of 64 KiB. Not part of CI: CleverCSV takes minutes.
#
#     bench/detect-compare.sh [BUILD-FOLDER] [TABLE-FILES]
#
# TABLE-FILES: files written from each table (default 24).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
per_table=${2:-24}
cli=$build/bin/padwright-cli
python=/usr/bin/python3
"$python" -c 'import clevercsv' 2>/dev/null || { echo "install python3-clevercsv first" >&2; exit 1; }
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
"$python" tests/cli/detect-corpus.py "$corpus/files" --per-table "$per_table"
names=$(cut -f1 "$corpus/files/truth.tsv")
files=$(wc -l <"$corpus/files/truth.tsv")
large=$(cd "$corpus/files" && find . -maxdepth 1 -name '*.csv' -size +64k -printf '%f\n')

score() { "$python" tests/cli/detect-score.py "$corpus/files/truth.tsv" "$1" --label "$2" | tail -n 1; }

(cd "$corpus/files" && "$cli" --detect $names) >"$corpus/padwright.tsv"
start=$(date +%s%N)
for _ in 1 2 3 4 5; do (cd "$corpus/files" && "$cli" --detect $names) >/dev/null; done
all_ms=$(( ($(date +%s%N) - start) / 5 / 1000000 ))
echo "== padwright-cli --detect"
score "$corpus/padwright.tsv" padwright-cli
echo "one call over all $files files: $all_ms ms, $(awk "BEGIN{printf \"%.2f\", $all_ms/$files}") ms a file (process start included)"
if [ -n "$large" ]; then
    count=$(wc -w <<<"$large")
    start=$(date +%s%N)
    (cd "$corpus/files" && "$cli" --detect $large) >/dev/null
    ms=$(( ($(date +%s%N) - start) / 1000000 ))
    echo "one call over the $count files with a full 64 KiB sample: $ms ms, $(awk "BEGIN{printf \"%.2f\", $ms/$count}") ms a file"
fi
if [ -x "$build/bin/padwright_bench_detect" ]; then
    (cd "$corpus/files" && "$build/bin/padwright_bench_detect" $names) | grep -v checksum
fi

for size in 4096 65536; do
    echo "== CleverCSV $(clevercsv_version=$("$python" -c 'import clevercsv; print(clevercsv.__version__)'); echo "$clevercsv_version"), $((size / 1024)) KiB samples"
    "$python" bench/detect-clevercsv.py "$corpus/files" "$size" >"$corpus/clevercsv-$size.tsv"
    score "$corpus/clevercsv-$size.tsv" "clevercsv $((size / 1024)) KiB"
done
