#!/bin/sh
# Builds the fuzzers with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for a bounded time: the pipeline
# fuzzer (command tail to printer bytes) and the stream fuzzer (printer
# stream to page, lumvar-preview's interpreter). Exits non-zero on any
# finding; the failing input is left in the build directory.
#   tests/fuzz/run-fuzzer.sh [SECONDS] [BUILD_DIR]     (SECONDS for each)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
build=${2:-$root/build-fuzz}
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMVAR_FUZZ=ON -DLUMVAR_BUILD_TESTS=OFF > /dev/null
cmake --build "$build" --target lumvar_fuzzer lumvar_stream_fuzzer -j"$(nproc)"
cd "$build"
# Work on copies: the seeds in the repository stay as they are.
run() {
  fuzzer=$1 seeds=$2
  mkdir -p "corpus-$fuzzer"
  cp "$root/tests/fuzz/$seeds/"* "corpus-$fuzzer/"
  "./$fuzzer" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 "corpus-$fuzzer"
}
run lumvar_fuzzer corpus
run lumvar_stream_fuzzer stream-corpus
