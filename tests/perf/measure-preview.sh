#!/bin/sh
# Times lumvar-preview drawing a 10-character label as PNG at 300 dpi
# against zint drawing the same Code 39 symbol as PNG, side by side with
# hyperfine. Fails when the preview costs more than 1.5 times zint.
#   tests/perf/measure-preview.sh [BUILD_DIR]      (default: build)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for tool in hyperfine zint zbarimg; do
  command -v "$tool" > /dev/null || { echo "measure-preview: $tool is needed" >&2; exit 1; }
done
[ -x "$build/lumvar-preview" ] || { echo "measure-preview: build lumvar-preview first" >&2; exit 1; }

label=LUMVAR-039
LUMVAR_PRINTER=$work/label.prn "$build/lumvar" "$label" > /dev/null
# Both draw a bar code that reads as the label, or the comparison means nothing.
"$build/lumvar-preview" -r 300 -o "$work/preview.png" "$work/label.prn"
zint -b 8 -d "$label" -o "$work/zint.png"
for image in preview zint; do
  test "$(zbarimg --quiet --raw "$work/$image.png" 2> /dev/null)" = "$label"
done

hyperfine -N --warmup 100 --runs "${RUNS:-2000}" --export-json "$work/times.json" \
  -n zint "zint -b 8 -d $label -o $work/zint.png" \
  -n lumvar-preview "$build/lumvar-preview -r 300 -o $work/preview.png $work/label.prn"
means=$(sed -n 's/.*"mean": \([0-9.e-]*\).*/\1/p' "$work/times.json" | tr '\n' ' ')
echo "$means" | awk '{ printf "lumvar-preview / zint = %.3f (limit 1.5)\n", $2 / $1; exit ($2 / $1 > 1.5) }'
