#!/bin/sh
# lumvar.exe at a console, under Wine, in tmux: the banner's blocks are on
# the screen, an error report ends in the key prompt, and one key ends the
# run. Once in C.UTF-8 and once in de_DE.UTF-8, where Wine's console code
# page is 850, in which 221 and 222 are other characters. Then a list whose
# name holds a letter that code page 437 writes otherwise: its messages show
# the name as typed.
#   tests/win32/console-in-tmux.sh LUMVAR_EXE
set -eu
exe=$1
session="lumvar-wine-$$"
. "$(dirname "$0")/tmux-screen.sh"

# The German locale is compiled here, for this test only.
langs=C.UTF-8
if localedef -i de_DE -f UTF-8 "$work/de_DE.UTF-8" > /dev/null 2>&1; then
  langs="$langs de_DE.UTF-8"
else
  echo "the de_DE.UTF-8 pass is left out: no locale sources (Debian package locales)"
  [ "${CI:-}" = true ] && exit 1
fi

for lang in $langs; do
  # /% is no number: the run ends in an error report at the console.
  tmux new-session -d -s "$session" -x 100 -y 30 \
    "env LOCPATH='$work' LANG=$lang WINEDEBUG=-all wine '$exe' /%; echo ended-with-\$?; sleep 30"
  wait_for "Hit any key to return to system"
  screen | grep -q "LUMVAR - v1.00"
  # The banner's own bar code: full, left and right half blocks.
  screen | grep -q "▌▐▐▌█▐▐▐▌█ ▌▌█▐▐▌▐▐▐▐▐▌▐▐▌█▐▐▐▌▐▐▌▐▐▐▐▌▌▐▐▌█▐" || { echo "$lang: no blocks"; screen; exit 1; }
  screen | grep -q "Type mismatch in module LUMVAR   at address 0012:0001"
  if screen | grep -q "ended-with"; then
    echo "$lang: the run did not wait for a key"
    exit 1
  fi
  tmux send-keys -t "$session" x
  wait_for "ended-with-0"
  tmux kill-session -t "$session"
  echo "$lang: banner, report, prompt and key as they should be"
done

windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }
list="$work/Jürgen.txt"
printf 'A-1\r\n' > "$list"
tmux new-session -d -s "$session" -x 120 -y 30 \
  "env LANG=C.UTF-8 WINEDEBUG=-all LUMVAR_PRINTER='$(windows_path "$work/out.prn")' wine '$exe' --batch '$(windows_path "$list")'; echo ended-with-\$?; sleep 30"
wait_for "ended-with-"
screen | grep -q "Jürgen.txt:1: " || { echo "the list's name is not shown as typed"; screen; exit 1; }
tmux kill-session -t "$session"
echo "a name outside code page 437 shown as typed"
