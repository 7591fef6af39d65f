#!/usr/bin/env bash
# Runs the Windows build's tests under wine, then checks that padwright-cli.exe writes what the
# Linux padwright-cli writes, byte for byte, for the samples and the benchmark's 2 MB files in
# every reading and layout mode.
#   scripts/check-windows.sh WINDOWS_BUILD LINUX_BUILD     (defaults: build-win build)
set -euo pipefail
cd "$(dirname "$0")/.."
windows=$(realpath "${1:-build-win}")
linux=$(realpath "${2:-build}")
export WINEDEBUG=-all
# The server started apart from ctest: started by the first test, its services would hold
# ctest's output pipe open after the tests end.
wineserver -p >/dev/null 2>&1 </dev/null &
wine cmd /c exit >/dev/null 2>&1 || true # the prefix made once, before anything is timed

started=$(date +%s.%N)
wine cmd /c exit >/dev/null 2>&1
ended=$(date +%s.%N)
echo "wine's start-up: $(awk -v a="$started" -v b="$ended" 'BEGIN { printf "%.2f", b - a }') s a process"

# Tests known to fail under wine (and one too slow there), each for its reason; they run on Linux.
# Kept as a list so that any other failure fails the check.
known_failures=(
    # wine creates no symbolic links
    'FolderFilesTest\.AppendsMatchingFilesFolderByFolderInLevelOrder' 'OutputClaimsTest\.'
    'FolderFilesTest\.LinksThatLeadOutOfTheFolderAreLeftOut' 'ListPanelTest\.LinksOutOfAScannedFolder'
    # the window's file list, options and runs join paths with "/" (the window is Linux-only)
    'ListPanelTest\.(AddCsvFiles|AddAll|ADropAdds|AVanishedDroppedPath)' 'FolderFilesTest\.AFolder'
    'OptionsPanelTest\.(ChooseOutputFolder|StoreFailures)' 'FolderPicker\.' 'Paths\.FileAndFolderExist'
    'BatchRunTest\.(NamesOutputs|ClosingMessage)'
    # the window's folder scan: a name too long for Windows reads there as a missing folder
    'listFolderFiles\.ListingFailurePassesToTheCaller'
    # not failing but slow under wine (a minute, against a second on Linux): a pipe read 1, 2 and 7
    # bytes at a time is spooled a small write per read, and wine makes each write dear
    'Records\.WholeFileWidthsInCsv$'
    # UTF-16, UTF-32 and GB18030, which the Windows build has no converter for
    'Encoding\.(OpensByAnySpelling|EncodesUntil|EncodedLengths|ReplacesWhat|ControlsReplacement)'
    'Encoding\.(DecodesLargePieces|DecoderNamesTheInvalidByte|DecoderReadsEither|EncodesFromSeveralThreads)'
)
excluded=$(IFS='|'; echo "^(${known_failures[*]})")
echo "left out under wine (known to fail there): $(ctest --test-dir "$windows" -N -R "$excluded" | grep -c 'Test *#')"
started=$(date +%s)
if ! ctest --test-dir "$windows" --output-on-failure -j 2 -E "$excluded"; then
    # wine itself fails now and then: once a test ended in 0.00 s with no output at all, its
    # process never having run. So what failed runs once more, alone; a failure that repeats
    # fails the check, and the first run's failures stay printed above.
    echo "the tests that failed, once more:"
    ctest --test-dir "$windows" --output-on-failure --rerun-failed
fi
echo "tests under wine: $(($(date +%s) - started)) s"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"
cp Samples/*.csv "$work/in/"
for kind in short wide quoted; do
    "$linux/bin/padwright_bench_gen" "$kind" 2 "$work/in/bench-$kind.csv"
done
modes=(
    ""
    "--whole-file"
    "--csv"
    "--csv --header"
    "--auto"
    "-d ;"
    "--csv --right 2 --width-unit characters"
    "--csv --width-unit columns --eol lf"
    "--csv --widths 4,8,12 --overflow truncate"
    "--sep |"
    "--csv --header --right 1"
    "--encoding windows-1252 --unmappable replace"
)
status=0
compared=0
for file in "$work"/in/*.csv; do
    for mode in "${modes[@]}"; do
        # shellcheck disable=SC2086 # a mode is words
        "$linux/bin/padwright-cli" $mode - <"$file" >"$work/linux.out" 2>"$work/linux.err" && linux_status=0 || linux_status=$?
        # shellcheck disable=SC2086
        wine "$windows/bin/padwright-cli.exe" $mode - <"$file" >"$work/windows.out" 2>"$work/windows.err" &&
            windows_status=0 || windows_status=$?
        compared=$((compared + 1))
        if [ "$linux_status" != "$windows_status" ] || ! cmp -s "$work/linux.out" "$work/windows.out"; then
            echo "differs: $(basename "$file") with '$mode' (exit $linux_status on Linux, $windows_status on Windows)" >&2
            cmp "$work/linux.out" "$work/windows.out" >&2 || true
            status=1
        fi
    done
done
echo "compared $compared outputs of padwright-cli.exe with Linux's"
exit $status
