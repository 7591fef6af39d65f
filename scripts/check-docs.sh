#!/usr/bin/env bash
# Fails when an option of padwright-cli is missing from a synopsis: the one --help prints, the
# README's and the manual page's. The options are those --help describes, one per line. Fails too
# when the manual page says an option works "Only with" another and the program does not refuse it
# alone with "needs" that other.
set -euo pipefail
cd "$(dirname "$0")/.."
cli=${1:-build/bin/padwright-cli}
help=$("$cli" --help)
synopsis=$(sed -n '/^Usage:/,/^[^ U]/p' <<<"$help")
readme=$(sed -n '/^padwright-cli \[/,/^```/p' README.md)
manual=$(sed -n '/^\.SH SYNOPSIS/,/^\.SH DESCRIPTION/p' man/padwright-cli.1 | sed 's/\\-/-/g')
status=0
# Each described option's first long form ("--sep", "--delimiter", ...), except help and version,
# which each synopsis shows on a line of their own.
while read -r option; do
    for place in help readme manual; do
        case $place in
            help) text=$synopsis ;;
            readme) text=$readme ;;
            manual) text=$manual ;;
        esac
        short=$(grep -oE -- "^  (-[a-z]), $option" <<<"$help" | awk '{print $1}' | tr -d ,) || true
        if ! grep -qE -- "(^|[[ ])(${option}|${short:-$option})([] ]|$)" <<<"$text"; then
            echo "$option is missing from the synopsis of $place" >&2
            status=1
        fi
    done
done < <(grep -oE -- '^  (-[a-z], )?--[a-z-]+' <<<"$help" | grep -oE -- '--[a-z-]+' | grep -vxE -- '--(help|version)')

# "OPTION NEEDED" for every option whose entry in the manual page says "Only with NEEDED".
needs=$(awk '/^\.TP/ { entry = 1; next }
    entry && /^\.BI? \\-\\-/ { option = $2; gsub(/\\/, "", option) }
    { entry = 0 }
    /^Only with$/ { getline; needed = $2; gsub(/\\/, "", needed); print option, needed }' man/padwright-cli.1)
while read -r option needed; do
    [ -n "$option" ] || continue
    # Every option that takes a MODE takes error; the others take no value.
    value=()
    grep -qE -- "^  (-[a-z], )?$option MODE" <<<"$help" && value=(error)
    if errors=$("$cli" "$option" "${value[@]}" - </dev/null 2>&1 >/dev/null); then
        echo "the manual page says $option works only with $needed, but it runs without it" >&2
        status=1
    elif ! grep -qF -- "$option needs $needed" <<<"$errors"; then
        echo "the manual page says $option works only with $needed; the program says: $errors" >&2
        status=1
    fi
done <<<"$needs"
exit $status
