#!/bin/sh
# Measures the time and the peak memory (maximum resident set) of
# lumvar-preview's writers on large streams, with /usr/bin/time (Debian
# package time), and prints one line for each case. Fails when a case takes
# more than its goal: a stream of up to 64 KB in at most 1 s and 150 MB at
# 300 dpi, and 4 times that at 1200 dpi. Not a test: the figures depend on
# the machine.
#   tests/perf/measure-preview-resources.sh [BUILD_DIR]      (default: build)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -x /usr/bin/time ] || { echo "measure-preview-resources: /usr/bin/time (Debian package time) is needed" >&2; exit 1; }
[ -x "$build/lumvar-preview" ] || { echo "measure-preview-resources: build lumvar and lumvar-preview first" >&2; exit 1; }

# Streams: lumvar's own labels, and the shapes that make the largest pictures.
labels() {  # FILE COUNT_OR_BYTES [OPTION]...: labels until COUNT labels, or until the file holds BYTES
  file=$1 limit=$2
  shift 2
  i=0
  while :; do
    LUMVAR_PRINTER=$file "$build/lumvar" "LABEL $i" "$@" > /dev/null
    i=$((i + 1))
    case $limit in
      *K) [ "$(wc -c < "$file")" -lt $((${limit%K} * 1024 - 200)) ] || break ;;
      *) [ "$i" -lt "$limit" ] || break ;;
    esac
  done
}
labels "$work/labels-64k.prn" 64K /HP
labels "$work/labels-1000.prn" 1000 /HP
awk 'BEGIN { for (i = 0; i < 819; i++) printf "*HELLO WORLD* 0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ -. $/+%% abcdefghijklmnopqr\r\n" }' > "$work/text-64k.prn"
awk 'BEGIN { printf "\333"; for (i = 0; i < 65534; i++) printf " "; printf "\333" }' > "$work/blanks-64k.prn"
awk 'BEGIN { for (i = 0; i < 1048576; i++) printf "\f" }' > "$work/feeds-1m.prn"

failed=0
# NAME SECONDS_GOAL KB_GOAL OPTION...
measure() {
  name=$1 seconds=$2 kilobytes=$3
  shift 3
  status=0
  /usr/bin/time -f '%e %M' -o "$work/time" "$build/lumvar-preview" "$@" > /dev/null 2> "$work/errors" || status=$?
  # time puts "Command exited with non-zero status N" before the figures.
  read -r took peak << FIGURES
$(tail -n 1 "$work/time")
FIGURES
  verdict=ok
  if awk -v t="$took" -v g="$seconds" -v m="$peak" -v k="$kilobytes" 'BEGIN { exit !(t > g || m > k) }'; then
    verdict="OVER the goal of $seconds s and $((kilobytes / 1024)) MB"
    failed=1
  fi
  outcome="written"
  [ "$status" -eq 0 ] || outcome="refused: $(tail -n 1 "$work/errors" | sed 's/^lumvar-preview: //')"
  printf '%-44s %6s s %7s KB  %s; %s\n' "$name" "$took" "$peak" "$verdict" "$outcome"
}

for stream in labels-64k text-64k blanks-64k; do
  size=$(wc -c < "$work/$stream.prn")
  measure "$stream ($size bytes), PNG at 300 dpi" 1 153600 -r 300 -o "$work/x.png" "$work/$stream.prn"
  measure "$stream ($size bytes), PNG at 1200 dpi" 4 614400 -r 1200 -o "$work/x.png" "$work/$stream.prn"
  measure "$stream ($size bytes), PDF" 1 153600 -o "$work/x.pdf" "$work/$stream.prn"
  measure "$stream ($size bytes), SVG" 1 153600 -o "$work/x.svg" "$work/$stream.prn"
done
# No goal was set for these beyond a clear refusal or a bounded run.
measure "1 MB of form feeds, PDF" 2 204800 -o "$work/x.pdf" "$work/feeds-1m.prn"
measure "1,000 labels, --page a4, PDF" 2 204800 --page a4 -o "$work/x.pdf" "$work/labels-1000.prn"
measure "1,000 labels, PNG at 300 dpi" 2 204800 -o "$work/x.png" "$work/labels-1000.prn"
exit $failed
