#!/usr/bin/env bash
# Fails when a source folder includes a folder above it, when Qt is included outside src/gui, or
# when an operating-system header is included outside src/platform.
# The order (each folder may include itself and the folders listed after it):
set -euo pipefail
cd "$(dirname "$0")/.."
declare -A allowed=(
    [platform]="platform"
    [conversion]="conversion platform"
    [base]="base conversion platform"
    [filesystem]="filesystem base conversion platform"
    [filelist]="filelist filesystem base conversion platform"
    [batch]="batch filesystem base conversion platform"
    [samples]="samples filesystem base conversion platform"
    [cli]="cli batch filelist filesystem base conversion platform padwright"
    [gui]="gui samples batch filelist filesystem base conversion platform padwright"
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
if git grep -l -E '^#include <((unistd|fcntl|signal|dirent|pwd|poll|termios)\.h|sys/|csignal>)' -- 'src/*.h' 'src/*.cpp' |
    grep -v '^src/platform/'; then
    echo "operating-system headers belong in src/platform only" >&2
    status=1
fi
exit $status
