#!/bin/sh
# lumvar --batch against GNU barcode on the same 10,000 texts, and the
# memory of a list of 1,000,000 labels from standard input.
#   Goals: at most half of GNU barcode's time (barcode -e 39 -c -i FILE -P);
#          under 10 MB of memory for the million labels.
# The times are medians of runs that take turns, so that a moment of load
# falls on both; the run fails only when lumvar is slower than GNU barcode,
# twice the goal, or over the memory goal.
#   tests/perf/bench-list.sh [BUILD_DIR]      (default: build)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
lumvar=$build/lumvar
rounds=${ROUNDS:-9}
for tool in barcode /usr/bin/time awk; do
  command -v "$tool" > /dev/null || { echo "bench-list: $tool is needed (Debian packages barcode, time)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. "$root/tests/perf/timing.sh"
code39_texts 10000 > "$work/list.txt"

ours_run() { rm -f "$work/out.prn" && LUMVAR_PRINTER=$work/out.prn "$lumvar" --batch "$work/list.txt" /HP; }
their_run() { barcode -e 39 -c -i "$work/list.txt" -P -o "$work/out.pcl"; }
race "$rounds" ours_run their_run
echo "10,000 labels into a file: lumvar $ours s, GNU barcode $theirs s (medians of $rounds rounds)"
judge "lumvar / GNU barcode" "$ours" "$theirs" 0.5 ||
  { echo "bench-list: a clear regression: lumvar takes more than the time of GNU barcode"; exit 1; }

# The memory of a long list does not grow with it.
rss=$(awk 'BEGIN { for (i = 0; i < 1000000; i++) print "ITEM" i }' |
  LUMVAR_PRINTER=/dev/null /usr/bin/time -f '%M' "$lumvar" --batch - 2>&1 > /dev/null | tail -1)
echo "1,000,000 labels from standard input: $rss kB of memory at most (goal under 10 MB)"
[ "$rss" -lt 10240 ] || { echo "bench-list: the memory goal is missed"; exit 1; }
