#!/usr/bin/env bash
# Fails when a source folder includes a folder above it, when a room of the engine includes a room
# above it, when Qt is included outside src/gui, or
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
# The engine's rooms, lowest first: a room includes only itself and the rooms before it.
rooms=(core text options typed derived io csv layoutfile blocks classic layout back check convert sample)
rank() {
    local i
    for i in "${!rooms[@]}"; do
        [ "${rooms[$i]}" = "$1" ] && echo "$i" && return
    done
    echo -1
}
while IFS=: read -r file _ include; do
    from=${file#src/conversion/}
    if [ "$from" = "${from#*/}" ]; then
        echo "$file: every file of the engine belongs to one of its rooms (${rooms[*]})" >&2
        status=1
        continue
    fi
    from=${from%%/*}
    to=$(sed -E 's/.*#include "conversion\/([^/"]+)\/.*/\1/' <<<"$include")
    if [ "$(rank "$from")" -lt 0 ]; then
        echo "$file: room '$from' has no place in scripts/check-layers.sh" >&2
        status=1
    elif [ "$to" = "$include" ] || [ "$(rank "$to")" -lt 0 ]; then
        echo "$file: includes a file of the engine outside its rooms:$include" >&2
        status=1
    elif [ "$(rank "$to")" -gt "$(rank "$from")" ]; then
        echo "$file: room '$from' may not include '$to', a room above it:$include" >&2
        status=1
    fi
done < <(git grep -n -E '^#include "conversion/' -- 'src/conversion/*.h' 'src/conversion/*.cpp')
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
