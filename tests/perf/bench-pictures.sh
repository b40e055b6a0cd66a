#!/bin/sh
# The memory of lumvar-preview's pictures on sheets, for lists of 1,000 and
# 10,000 labels from lumvar --batch: a PDF and an SVG on A4 and a PNG on
# letter, drawn a page at a time. Then 1 MB of form feeds as a PDF, which is
# refused with one line.
#   Goals: memory that does not grow with the list (a few MB more for
#          10,000 labels than for 1,000), and the refusal in a few MB.
# The run fails only on a clear regression: twice the memory of a tenth of
# the list, or the refusal in more than 32 MB.
#   tests/perf/bench-pictures.sh [BUILD_DIR]      (default: build)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
lumvar=$build/lumvar
preview=$build/lumvar-preview
command -v /usr/bin/time > /dev/null || { echo "bench-pictures: /usr/bin/time is needed (Debian package time)" >&2; exit 1; }
[ -x "$preview" ] || { echo "bench-pictures: build lumvar-preview first ($preview)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

awk 'BEGIN { for (i = 1; i <= 10000; i++) print "ITEM-" i }' > "$work/list10000.txt"
head -n 1000 "$work/list10000.txt" > "$work/list1000.txt"
for count in 1000 10000; do
  LUMVAR_PRINTER=$work/epson$count.prn "$lumvar" --batch "$work/list$count.txt" /1 > /dev/null 2>&1
  LUMVAR_PRINTER=$work/hp$count.prn "$lumvar" --batch "$work/list$count.txt" /1 /HP > /dev/null 2>&1
done

# The most memory of a run, in kB; the run must succeed.
most_kb() {
  /usr/bin/time -f '%M' -o "$work/time.out" "$@" > /dev/null 2> "$work/errors" ||
    { echo "bench-pictures: failed: $* ($(cat "$work/errors"))" >&2; exit 1; }
  tail -n 1 "$work/time.out"
}

failed=0
for kind in hp:a4:pdf epson:a4:svg epson:letter:png; do
  family=${kind%%:*} rest=${kind#*:}
  paper=${rest%:*} format=${rest#*:}
  small=$(most_kb "$preview" --page "$paper" -r 72 -o "$work/x.$format" "$work/${family}1000.prn")
  large=$(most_kb "$preview" --page "$paper" -r 72 -o "$work/x.$format" "$work/${family}10000.prn")
  echo "$format of $family labels on $paper: $small kB for 1,000, $large kB for 10,000"
  if [ "$large" -gt $((2 * small)) ]; then
    echo "bench-pictures: a clear regression: the $format's memory grows with the list"
    failed=1
  fi
done

head -c 1000000 /dev/zero | tr '\0' '\f' > "$work/sheets.prn"
/usr/bin/time -f '%e %M' -o "$work/time.out" "$preview" --page a4 -o "$work/x.pdf" "$work/sheets.prn" \
  > /dev/null 2> "$work/errors" && { echo "bench-pictures: a million sheets were not refused" >&2; exit 1; }
read -r spent kb << END
$(tail -n 1 "$work/time.out")
END
echo "1 MB of form feeds as PDF: refused in $spent s and $kb kB: $(head -n 1 "$work/errors")"
if [ "$kb" -gt 32768 ] || [ "$(wc -l < "$work/errors")" -ne 1 ]; then
  echo "bench-pictures: a clear regression: the refusal takes memory, or more than one line"
  failed=1
fi
exit $failed
