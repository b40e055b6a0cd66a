#!/bin/sh
# Ctrl-C during a list, under Wine, which turns SIGINT into the console's
# Ctrl-C event: the label in hand goes out whole to a FIFO that this script
# reads, nothing after it, standard error names the first label not sent,
# and the status is 1.
#   tests/win32/list-interrupt.sh LUMVAR_EXE
set -eu
exe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

# Labels far longer than a pipe's buffer: the event finds one half written.
i=1001
while [ $i -le 1100 ]; do
  printf 'L%s%s\r\n' $i "$(printf '%01000d' 0 | tr 0 A)"
  i=$((i + 1))
done > "$work/list.txt"
list=$(windows_path "$work/list.txt")

# The list as a whole, uninterrupted, for comparison.
LUMVAR_PRINTER=$(windows_path "$work/whole.prn") WINEDEBUG=-all wine "$exe" --batch "$list" > /dev/null 2>&1
size=$(wc -c < "$work/whole.prn")
label=$((size / 100))

mkfifo "$work/printer"
exec 3<> "$work/printer" # a reader for lumvar to find when it opens the FIFO
LUMVAR_PRINTER=$(windows_path "$work/printer") LUMVAR_PRINTER_TIMEOUT=20 WINEDEBUG=-all \
  wine "$exe" --batch "$list" > /dev/null 2> "$work/errors" &
lumvar=$!
# Five labels and a part, then Ctrl-C; the printer goes on taking what comes.
dd bs=$((5 * label + 100)) count=1 iflag=fullblock <&3 > "$work/received" 2> /dev/null
exec 4< "$work/printer" 3<&- # now lumvar is the only writer: its end is the end
kill -INT $lumvar
cat <&4 >> "$work/received"
status=0
wait $lumvar || status=$?

got=$(wc -c < "$work/received")
whole=$((got / label))
fail() {
  echo "$1"
  tail -n 3 "$work/errors" | cut -c1-300
  exit 1
}
[ $status = 1 ] || fail "exit status $status, not 1"
[ $((whole * label)) = "$got" ] || fail "a label cut: $got bytes, labels of $label"
[ $whole -gt 5 ] && [ $whole -lt 100 ] || fail "$whole labels arrived"
cmp -s -n "$got" "$work/received" "$work/whole.prn" || fail "not the list's first $whole labels"
next=$((1001 + whole))
grep -q ":$((whole + 1)): stopped by Ctrl-C after the label in hand: \"L$next" "$work/errors" ||
  fail "label $next is not named"
echo "$whole whole labels, label $next named, status 1"
