#!/usr/bin/env bash
# Installs Padwright into a temporary prefix and checks what lands there: the file list, the
# desktop entry, the AppStream data, the manual pages, the icons and the completions. Then builds
# the .deb, lists it, installs it on this machine (as root), converts a sample with the installed
# padwright-cli and removes the package again.
# Usage: scripts/check-install.sh [BUILD-FOLDER]; the folder (default build-deb) is configured for
# a Release build with the prefix /usr, without the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-deb}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DPADWRIGHT_TESTS=OFF -DPADWRIGHT_GUI=ON >/dev/null
cmake --build "$build" -j 2

work=$(mktemp -d)
installed=
cleanup() {
    if [ -n "$installed" ]; then
        dpkg -r padwright >/dev/null || echo "check-install: could not remove the package padwright" >&2
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "check-install: $*" >&2
    exit 1
}

echo "-- install into a temporary prefix"
stage=$work/stage
cmake --install "$build" --prefix "$stage" >/dev/null

expected=(
    bin/padwright
    bin/padwright-cli
    share/padwright/HAND-M.CUR
    share/padwright/drag.ico
    share/padwright/x/o.cjs
    share/applications/io.kelvrane.Padwright.desktop
    share/metainfo/io.kelvrane.Padwright.metainfo.xml
    share/icons/hicolor/scalable/apps/io.kelvrane.Padwright.svg
    share/man/man1/padwright.1
    share/man/man1/padwright-cli.1
    share/bash-completion/completions/padwright-cli
    share/zsh/vendor-completions/_padwright-cli
    share/fish/vendor_completions.d/padwright-cli.fish
)
sizes=(16 24 32 48 64 128 256)
for size in "${sizes[@]}"; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/io.kelvrane.Padwright.png")
done
for sample in Samples/*; do
    expected+=("share/padwright/$sample")
done
# Exactly these files: nothing missing, and no test, benchmark or stray file installed.
diff -u <(printf '%s\n' "${expected[@]}" | sort) <(cd "$stage" && find . -type f -printf '%P\n' | sort) ||
    fail "the installed files differ from the expected list (- expected, + installed)"
for program in padwright padwright-cli; do
    [ -x "$stage/bin/$program" ] || fail "bin/$program is not executable"
done
for sample in Samples/*; do
    cmp -s "$sample" "$stage/share/padwright/$sample" || fail "share/padwright/$sample differs from $sample"
done
echo "${#expected[@]} files installed as expected"

echo "-- desktop entry, AppStream data, icons"
desktop-file-validate "$stage/share/applications/io.kelvrane.Padwright.desktop"
grep -qx 'MimeType=text/csv;' "$stage/share/applications/io.kelvrane.Padwright.desktop" ||
    fail "the desktop entry does not offer to open text/csv"
appstreamcli validate --no-net "$stage/share/metainfo/io.kelvrane.Padwright.metainfo.xml"
for size in "${sizes[@]}"; do
    file "$stage/share/icons/hicolor/${size}x${size}/apps/io.kelvrane.Padwright.png" |
        grep -q "PNG image data, $size x $size," || fail "the ${size}x${size} icon is not a $size px PNG"
done

echo "-- manual pages"
for page in "$stage"/share/man/man1/*.1; do
    mandoc -T lint "$page"
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man --warnings on $(basename "$page"): $warnings"
done

echo "-- completions"
bash -n "$stage/share/bash-completion/completions/padwright-cli"
if command -v zsh >/dev/null; then zsh -n "$stage/share/zsh/vendor-completions/_padwright-cli"; fi
if command -v fish >/dev/null; then fish --no-execute "$stage/share/fish/vendor_completions.d/padwright-cli.fish"; fi

echo "-- Debian package"
rm -f "$build"/padwright_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/padwright_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single padwright_*.deb in $build"
deb=${debs[0]}
dpkg-deb --info "$deb"
contents=$(dpkg-deb --contents "$deb")
echo "$contents"
depends=$(dpkg-deb --field "$deb" Depends)
# The dependencies come from the programs' shared libraries (dpkg-shlibdeps).
for library in libc6 libstdc++6 libqt6widgets6; do
    grep -q "\\b$library\\b" <<<"$depends" || fail "the package does not depend on $library: $depends"
done
# bash completes padwright-cli only where bash-completion is installed.
[ "$(dpkg-deb --field "$deb" Recommends)" = bash-completion ] ||
    fail "the package does not recommend bash-completion"
grep -q ' \./usr/share/padwright/Samples/price-list\.csv$' <<<"$contents" ||
    fail "the package lacks /usr/share/padwright/Samples/price-list.csv"

if dpkg-query -W -f='${Status}' padwright 2>/dev/null | grep -q 'ok installed'; then
    echo "padwright was installed already; it is replaced and removed at the end"
fi
installed=yes
if ! dpkg -i "$deb"; then
    echo "-- installing the package's dependencies"
    DEBIAN_FRONTEND=noninteractive apt-get install -f -y -qq --no-install-recommends
fi
dpkg-query -W -f='${Status}\n' padwright | grep -q 'ok installed' || fail "dpkg -i did not install padwright"

echo "-- smoke run of the installed padwright-cli"
[ "$(dpkg -S /usr/bin/padwright-cli)" = "padwright: /usr/bin/padwright-cli" ] ||
    fail "/usr/bin/padwright-cli does not come from the package"
if ldd /usr/bin/padwright /usr/bin/padwright-cli | grep 'not found'; then
    fail "the installed programs miss shared libraries"
fi
/usr/bin/padwright-cli --version
mkdir "$work/out" "$work/expected"
/usr/bin/padwright-cli -q -o "$work/out" /usr/share/padwright/Samples/price-list.csv
"$build/bin/padwright-cli" -q -o "$work/expected" Samples/price-list.csv
[ -s "$work/out/price-list.txt" ] || fail "the installed padwright-cli wrote no price-list.txt"
cmp "$work/expected/price-list.txt" "$work/out/price-list.txt" ||
    fail "the installed padwright-cli converts the sample differently from the build"
head -n 3 "$work/out/price-list.txt"

dpkg -r padwright >/dev/null
installed=
[ ! -e /usr/bin/padwright-cli ] || fail "dpkg -r left /usr/bin/padwright-cli behind"
echo "install check passed"
