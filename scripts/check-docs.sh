#!/usr/bin/env bash
# Fails when an option of padwright-cli is missing from a synopsis: the one --help prints, the
# README's and the manual page's. The options are those --help describes, one per line.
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
exit $status
