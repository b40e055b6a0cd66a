#!/bin/sh
# Times a whole run of lumvar against a minimal C program that makes the
# same writes: the console bytes in one write, each printer byte in one
# write of its own. Both print to a file; hyperfine runs them side by side.
#   tests/perf/measure-run.sh [BUILD_DIR]      (default: build)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
lumvar=$build/lumvar
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for tool in hyperfine cc od; do
  command -v "$tool" > /dev/null || { echo "measure-run: $tool is needed" >&2; exit 1; }
done
[ -x "$lumvar" ] || { echo "measure-run: build lumvar first ($lumvar)" >&2; exit 1; }

label=LUMVAR-039
LUMVAR_PRINTER=$work/lumvar.prn "$lumvar" "$label" /HP /3 > "$work/console.out"

# The same bytes as C arrays.
as_c_array() { od -An -v -tu1 "$1" | tr -s ' \n' ',,' | sed 's/^,//; s/,$//'; }
cat > "$work/floor.c" <<C
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
static const unsigned char console[] = {$(as_c_array "$work/console.out")};
static const unsigned char printer[] = {$(as_c_array "$work/lumvar.prn")};
int main(void) {
  const char* path = getenv("LUMVAR_PRINTER");
  if (write(1, console, sizeof console) != (ssize_t)sizeof console) return 1;
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT, 0666);
  if (fd < 0) return 1;
  for (unsigned i = 0; i < sizeof printer; ++i)
    if (write(fd, printer + i, 1) != 1) return 1;
  close(fd);
  return 0;
}
C
cc -O2 -o "$work/floor" "$work/floor.c"

# Both make the same bytes, or the comparison means nothing.
LUMVAR_PRINTER=$work/floor.prn "$work/floor" > "$work/floor.out"
cmp "$work/console.out" "$work/floor.out"
cmp "$work/lumvar.prn" "$work/floor.prn"
echo "printer bytes: $(wc -c < "$work/lumvar.prn"), console bytes: $(wc -c < "$work/console.out")"

export LUMVAR_PRINTER=$work/out.prn
hyperfine -N --warmup 200 --runs "${RUNS:-2000}" --export-json "$work/times.json" \
  -n floor "$work/floor" \
  -n lumvar "$lumvar $label /HP /3"
# The mean of lumvar over the mean of the floor.
means=$(sed -n 's/.*"mean": \([0-9.e-]*\).*/\1/p' "$work/times.json" | tr '\n' ' ')
echo "$means" | awk '{ printf "lumvar / floor = %.3f (limit 1.25)\n", $2 / $1; exit ($2 / $1 > 1.25) }'
