#!/bin/sh
# Runs the test suite of a build folder, one test for each processor at a
# time, and says why any test was skipped. Fails when the folder holds no
# tests (built without GoogleTest). CTEST_PARALLEL_LEVEL, when set, says
# how many tests run at once.
#   tests/run-tests.sh [BUILD_DIR]      (default: build)
set -u
build=${1:-build}
jobs=${CTEST_PARALLEL_LEVEL:-$(nproc 2> /dev/null || getconf _NPROCESSORS_ONLN 2> /dev/null || echo 2)}
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs"
status=$?
# Each test's output stands whole in the log, however many ran at once.
log="$build/Testing/Temporary/LastTest.log"
if [ -f "$log" ] && grep -q '^\[  SKIPPED \]' "$log"; then
  echo
  echo "Skipped, and why:"
  awk '/^\[ RUN      \]/ { name = $4 } /: Skipped$/ { getline reason; print "  " name ": " reason }' "$log"
fi
exit $status
