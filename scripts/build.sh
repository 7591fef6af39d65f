#!/usr/bin/env bash
# Configures and builds Padwright in build/.
#   scripts/build.sh           everything: the programs, the tests and the benchmark
#   scripts/build.sh programs  only padwright and padwright-cli, with their support files
# A folder configured for the programs alone gets the tests when everything is asked for.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-all}" = programs ]; then
    [ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DPADWRIGHT_TESTS=OFF
    cmake --build build --target padwright padwright-cli padwright_sample_files
else
    if [ ! -f build/build.ninja ] || ! grep -q '^PADWRIGHT_TESTS:BOOL=ON' build/CMakeCache.txt; then
        cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DPADWRIGHT_TESTS=ON
    fi
    cmake --build build
fi
