#!/usr/bin/env bash
# Cross-builds padwright-cli.exe for 64-bit Windows, one static executable, with the Qt-free tests
# (which run under wine): installs the cross compiler and wine (as root, when missing), builds
# GoogleTest from Debian's googletest sources and utf8proc from Debian's source package for the
# target, then the program.
#   scripts/build-windows.sh [BUILD_FOLDER]     (default: build-win)
# The libraries built for the target are kept in BUILD_FOLDER/deps and built once.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath -m "${1:-build-win}")
deps=$build/deps
prefix=$deps/prefix
toolchain=$root/cmake/mingw-w64-x86_64.cmake

packages=(cmake ninja-build g++-mingw-w64-x86-64-posix wine wine64 googletest dpkg-dev)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing Debian packages (install them as root): ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cross=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain"
    -DPADWRIGHT_WINDOWS_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix")
mkdir -p "$deps"

if [ ! -f "$prefix/lib/libgtest_main.a" ]; then
    echo "== GoogleTest for Windows, from /usr/src/googletest"
    cmake -S /usr/src/googletest -B "$deps/googletest" "${cross[@]}" -DBUILD_SHARED_LIBS=OFF \
        -DCMAKE_CXX_STANDARD=20 >"$deps/googletest.log"
    cmake --build "$deps/googletest" -j 2 >>"$deps/googletest.log"
    cmake --install "$deps/googletest" >>"$deps/googletest.log"
fi

if [ ! -f "$prefix/lib/libutf8proc.a" ]; then
    echo "== utf8proc for Windows, from Debian's source package"
    # An apt of our own, reading the source index of the archive that this system installs from,
    # so that neither the system's lists nor its sources change.
    apt_dir=$deps/apt
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    . /etc/os-release
    archive=$(apt-cache policy | awk -v suite=" $VERSION_CODENAME/main " \
        'index($0, suite) && $NF == "Packages" { print $2; exit }')
    if [ -z "$archive" ]; then
        echo "cannot tell which archive this system installs $VERSION_CODENAME from" >&2
        exit 1
    fi
    keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    echo "deb-src [signed-by=$keyring] $archive $VERSION_CODENAME main" >"$apt_dir/sources.list"
    apt_options=(-o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
        -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" -o APT::Sandbox::User=root)
    apt-get "${apt_options[@]}" update -qq
    rm -rf "$deps/utf8proc-source"
    mkdir -p "$deps/utf8proc-source"
    (cd "$deps/utf8proc-source" && apt-get "${apt_options[@]}" source -qq utf8proc >/dev/null)
    source_dir=$(find "$deps/utf8proc-source" -mindepth 1 -maxdepth 1 -type d -name 'utf8proc-*' | head -n 1)
    cmake -S "$source_dir" -B "$deps/utf8proc" "${cross[@]}" -DBUILD_SHARED_LIBS=OFF \
        -DUTF8PROC_INSTALL=ON >"$deps/utf8proc.log"
    cmake --build "$deps/utf8proc" -j 2 >>"$deps/utf8proc.log"
    cmake --install "$deps/utf8proc" >>"$deps/utf8proc.log"
fi

echo "== padwright-cli.exe and the tests"
# GoogleTest lists each test program's tests by running it, under wine: its server started apart,
# so that it does not hold the build's output open.
export WINEDEBUG=-all
wineserver -p >/dev/null 2>&1 </dev/null &
cmake -S "$root" -B "$build" "${cross[@]}" -DPADWRIGHT_CLI_ONLY=ON
cmake --build "$build" -j 2
echo "built $build/bin/padwright-cli.exe"
