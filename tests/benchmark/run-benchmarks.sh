#!/bin/sh
# The benchmarks: how the cost grows with the input, and lumvar beside the
# peers it is measured against. Not part of the tests, whose verdicts never
# depend on the machine's speed.
#
# Each check is judged from repeated measurements taken in an interleaved
# order, and fails only on a clear regression: well beyond its goal, not on
# the noise of a busy machine. The figures are printed either way.
#   tests/benchmark/run-benchmarks.sh [BUILD_DIR]      (default: build)
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
failed=0
run() {
  echo
  echo "--- $*"
  "$@" || failed=1
}
# Random interleaving spreads each size's repetitions over the whole run,
# so that a moment of load cannot fall on one size alone.
interleaved="--benchmark_enable_random_interleaving=true"
[ -x "$build/tests/lumvar_benchmark" ] || { echo "run-benchmarks: build with libbenchmark-dev first" >&2; exit 2; }
run "$build/tests/lumvar_benchmark" $interleaved
[ -x "$build/tests/lumvar_preview_benchmark" ] && run "$build/tests/lumvar_preview_benchmark" $interleaved
# How far a CUPS job outlives its time-out when the server stalls (at most
# half a second).
[ -x "$build/tests/lumvar_cups_bound" ] && run "$build/tests/lumvar_cups_bound"
for script in "$root"/tests/perf/bench-*.sh; do
  [ -e "$script" ] && run "$script" "$build"
done
echo
[ $failed -eq 0 ] && echo "benchmarks: no clear regression" || echo "benchmarks: a clear regression (see above)"
exit $failed
