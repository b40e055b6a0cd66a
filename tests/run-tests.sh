#!/bin/sh
# Runs the test suite of a build folder and says why any test was skipped.
# Fails when the folder holds no tests (built without GoogleTest).
#   tests/run-tests.sh [BUILD_DIR]      (default: build)
set -u
build=${1:-build}
ctest --test-dir "$build" --output-on-failure --no-tests=error
status=$?
log="$build/Testing/Temporary/LastTest.log"
if [ -f "$log" ] && grep -q '^\[  SKIPPED \]' "$log"; then
  echo
  echo "Skipped, and why:"
  awk '/^\[ RUN      \]/ { name = $4 } /: Skipped$/ { getline reason; print "  " name ": " reason }' "$log"
fi
exit $status
