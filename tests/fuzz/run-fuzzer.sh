#!/bin/sh
# Builds the pipeline fuzzer with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it for a bounded time. Exits non-zero
# on any finding; the failing input is left in the build directory.
#   tests/fuzz/run-fuzzer.sh [SECONDS] [BUILD_DIR]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
build=${2:-$root/build-fuzz}
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMVAR_FUZZ=ON -DLUMVAR_BUILD_TESTS=OFF > /dev/null
cmake --build "$build" --target lumvar_fuzzer -j"$(nproc)"
# Work on a copy: the seeds in the repository stay as they are.
mkdir -p "$build/corpus"
cp "$root/tests/fuzz/corpus/"* "$build/corpus/"
cd "$build"
./lumvar_fuzzer -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 corpus
