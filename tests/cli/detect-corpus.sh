#!/usr/bin/env bash
# padwright-cli --detect over a corpus written by detect-corpus.py (tables of this machine and
# made ones, in many dialects, and the hard cases): fails when the delimiter is found for less than
# 99% of the files, or quotes or header for less than 97%. Exits 77 (a skip) without Python 3.
set -euo pipefail
cli=$1
here=$(cd "$(dirname "$0")" && pwd)
python=$(command -v /usr/bin/python3 python3 | head -n 1) || exit 77
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
status=0
for seed in 22 23; do
    "$python" "$here/detect-corpus.py" "$corpus/$seed" --seed "$seed"
    (cd "$corpus/$seed" && "$cli" --detect $(cut -f1 truth.tsv)) >"$corpus/found-$seed.tsv"
    "$python" "$here/detect-score.py" "$corpus/$seed/truth.tsv" "$corpus/found-$seed.tsv" --goals \
        --label "seed $seed" || status=1
done
exit $status
