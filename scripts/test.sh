#!/usr/bin/env bash
# Builds Padwright if needed and runs the whole test suite (the window's tests run offscreen).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j 2
