#!/usr/bin/env bash
# Installs what the tests need (as root, when anything is missing), builds everything and runs the
# whole test suite (the window's tests run offscreen). A test that cannot run here says so: ctest
# lists it as skipped, and the reason is printed after its summary.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
scripts/build.sh
status=0
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j 2 || status=$?
# GoogleTest writes the reason on the line after "<file>:<line>: Skipped".
awk '/^[0-9]+\/[0-9]+ Test: / { name = $3 }
     /: Skipped$/ { getline reason; print "Skipped " name ": " reason }' build/Testing/Temporary/LastTest.log
exit $status
