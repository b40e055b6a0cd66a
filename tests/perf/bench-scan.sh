#!/bin/sh
# lumvar-preview --scan of a list of 1,000 labels against the peer pipeline
# on the same texts: zint -b 8 --batch writing 1,000 PNG files, then zbarimg
# reading them. Then the memory of --scan on lists of 1,000 and 10,000
# labels, and the time and memory of --scan on streams of 64 KB of several
# kinds, at 300 and at 1200 dpi.
#   Goals: at most half of the peer's time; for a list, memory that does not
#          grow with it (a page or a label at a time): under 40 MB, and at
#          10,000 labels a few MB more than at 1,000 at most; at 300 dpi at
#          most 1 s and 150 MB for any stream of 64 KB, at 1200 dpi at most 4
#          times that.
# The times are medians of runs that take turns, so that a moment of load
# falls on both; the run fails only on a clear regression: slower than the
# peer, twice a time goal, a list's memory over twice its goal or twice that
# of a tenth of the list, or over a memory goal.
#   tests/perf/bench-scan.sh [BUILD_DIR]      (default: build)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
lumvar=$build/lumvar
preview=$build/lumvar-preview
rounds=${ROUNDS:-9}
for tool in zint zbarimg /usr/bin/time awk; do
  command -v "$tool" > /dev/null || { echo "bench-scan: $tool is needed (Debian packages zint, zbar-tools, time)" >&2; exit 1; }
done
[ -x "$preview" ] || { echo "bench-scan: build lumvar-preview first ($preview)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

# 10,000 texts of eight characters of Code 39; the first 1,000 of them, and
# lumvar's print-out of each.
. "$root/tests/perf/timing.sh"
code39_texts 10000 > "$work/list10000.txt"
head -n 1000 "$work/list10000.txt" > "$work/list.txt"
print_list() { # the stream of the list, one lumvar run for each label, up to a size
  while read -r text; do
    [ -e "$1" ] && [ "$(wc -c < "$1")" -gt "$3" ] && break
    LUMVAR_PRINTER=$1 "$lumvar" "$text" "$2" > /dev/null
  done < "$work/list.txt"
}
print_list "$work/list.prn" /1 1000000

peer() {
  rm -rf "$work/png" && mkdir "$work/png"
  zint -b 8 --batch -i "$work/list.txt" -o "$work/png/~~~~~.png" && zbarimg --quiet --raw "$work/png/"*.png
}

# Both read every label, or the comparison means nothing.
"$preview" --scan "$work/list.prn" | tail -n 1 | grep -q '^1000 of 1000 labels scan' ||
  { echo "bench-scan: lumvar-preview does not scan all 1,000 labels" >&2; exit 1; }
sort "$work/list.txt" > "$work/sorted.txt"
peer 2> /dev/null | sort | cmp -s - "$work/sorted.txt" ||
  { echo "bench-scan: the peer pipeline does not read all 1,000 labels" >&2; exit 1; }

ours_run() { "$preview" --scan "$work/list.prn"; }
race "$rounds" ours_run peer
echo "1,000 labels: lumvar-preview --scan $ours s, zint --batch and zbarimg $theirs s (medians of $rounds rounds)"
judge "lumvar-preview / peer" "$ours" "$theirs" 0.5 ||
  { echo "bench-scan: a clear regression: the scan takes more than the time of the peer pipeline"; exit 1; }

# A list's memory: Epson labels on endless paper, a LaserJet's on letter
# sheets, from lumvar --batch; all must scan.
failed=0
for kind in epson:endless hp:letter; do
  family=${kind%:*} paper=${kind#*:}
  options=/1 scan_options=
  [ "$family" = hp ] && options="/1 /HP"
  [ "$paper" = letter ] && scan_options="--page letter"
  kbs=
  for count in 1000 10000; do
    list=$work/list$count.txt
    [ "$count" = 1000 ] && list=$work/list.txt
    # shellcheck disable=SC2086
    LUMVAR_PRINTER=$work/$family$count.prn "$lumvar" --batch "$list" $options > /dev/null 2>&1
    # shellcheck disable=SC2086
    /usr/bin/time -f '%e %M' -o "$work/time.out" "$preview" $scan_options --scan "$work/$family$count.prn" \
      > "$work/scan.out" 2>&1 || true
    tail -n 1 "$work/scan.out" | grep -q "^$count of $count labels scan" ||
      { echo "bench-scan: lumvar-preview does not scan all $count $family labels" >&2; exit 1; }
    read -r spent kb << EOF
$(tail -n 1 "$work/time.out")
EOF
    kbs="$kbs $kb"
    echo "--scan of $count $family labels on $paper paper: $spent s, $kb kB at most"
  done
  read -r small large << EOF
$kbs
EOF
  echo "$family on $paper paper: $((large - small)) kB more for 10,000 labels than for 1,000 (goals under 40 MB, a few MB more)"
  if [ "$large" -gt $((2 * small)) ] || [ "$large" -gt $((2 * 40 * 1024)) ]; then
    echo "bench-scan: a clear regression: the memory of --scan grows with the list"
    failed=1
  fi
done

# Streams of 64 KB: lumvar's labels of either family, lines full of bars
# that are no label, and random bytes read as PCL.
# Whole labels, the last one ending at most 64 KB into the stream.
print_list "$work/labels.prn" /1 $((65536 - 200))
print_list "$work/labels-hp.prn" /HP $((65536 - 200))
awk 'BEGIN { printf "\0330"; for (i = 0; i < 800; i++) { for (k = 0; k < 20; k++) printf "\333\335\336 "; printf "\r\n" } }' |
  head -c 65536 > "$work/bars.prn"
awk 'BEGIN { srand(14); for (i = 0; i < 65536; i++) printf "%c", int(rand() * 256) }' > "$work/random.prn"
for stream in labels:epson labels-hp:hp bars:epson random:hp; do
  printer=${stream#*:} stream=${stream%:*}
  for dpi in 300 1200; do
    goal_seconds=1 goal_kb=153600
    [ "$dpi" = 1200 ] && goal_seconds=4 goal_kb=614400
    : > "$work/run.times"
    most_kb=0
    for round in 1 2 3; do
      # GNU time: the seconds and the most memory, in kB.
      /usr/bin/time -f '%e %M' -o "$work/time.out" "$preview" -p "$printer" -r "$dpi" --scan "$work/$stream.prn" \
        > /dev/null 2>&1 || true
      read -r spent kb << EOF
$(tail -n 1 "$work/time.out")
EOF
      echo "$spent" >> "$work/run.times"
      [ "$kb" -gt "$most_kb" ] && most_kb=$kb
    done
    spent=$(median < "$work/run.times")
    echo "64 KB of $stream at $dpi dpi: $spent s, $most_kb kB at most (goals $goal_seconds s, $((goal_kb / 1024)) MB)"
    if ! awk -v s="$spent" -v g="$goal_seconds" 'BEGIN { exit (s > 2 * g) }' || [ "$most_kb" -gt "$goal_kb" ]; then
      echo "bench-scan: a clear regression on 64 KB of $stream at $dpi dpi"
      failed=1
    fi
  done
done
exit $failed
