#!/usr/bin/env bash
# Fails when a source folder includes a folder above it, or when Qt is included outside src/gui.
# The order (each folder may include itself and the folders listed after it):
set -euo pipefail
cd "$(dirname "$0")/.."
declare -A allowed=(
    [conversion]="conversion"
    [base]="base conversion"
    [filesystem]="filesystem base conversion"
    [filelist]="filelist filesystem base conversion"
    [batch]="batch filesystem base conversion"
    [samples]="samples filesystem base conversion"
    [cli]="cli batch filelist filesystem base conversion padwright"
    [gui]="gui samples batch filelist filesystem base conversion padwright"
)
status=0
while IFS=: read -r file _ include; do
    from=${file#src/}
    from=${from%%/*}
    to=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"$include")
    [ "$to" = "$include" ] && continue # a file of its own folder, by name alone
    if [ -z "${allowed[$from]+set}" ]; then
        echo "$file: folder '$from' has no place in scripts/check-layers.sh" >&2
        status=1
    elif ! [[ " ${allowed[$from]} " == *" $to "* ]]; then
        echo "$file: '$from' may not include '$to':$include" >&2
        status=1
    fi
done < <(git grep -n -E '^#include "' -- 'src/*.h' 'src/*.cpp')
if git grep -l -E '^#include <Q' -- 'src/*.h' 'src/*.cpp' | grep -v '^src/gui/'; then
    echo "Qt belongs in src/gui only" >&2
    status=1
fi
exit $status
