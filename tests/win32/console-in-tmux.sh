#!/bin/sh
# lumvar.exe at a console, under Wine, in tmux: the banner's blocks are on
# the screen, an error report ends in the key prompt, and one key ends the
# run.
#   tests/win32/console-in-tmux.sh LUMVAR_EXE
set -eu
exe=$1
command -v tmux > /dev/null || { echo "tmux is not installed"; exit 1; }
session="lumvar-wine-$$"
screen() { tmux capture-pane -p -t "$session"; }
wait_for() {
  tries=0
  until screen | grep -q "$1"; do
    tries=$((tries + 1))
    if [ $tries -gt 300 ]; then
      echo "not on the screen: $1"
      screen
      tmux kill-session -t "$session" 2> /dev/null || true
      exit 1
    fi
    sleep 0.1
  done
}
# /% is no number: the run ends in an error report at the console.
tmux new-session -d -s "$session" -x 100 -y 30 \
  "env LANG=C.UTF-8 WINEDEBUG=-all wine '$exe' /%; echo ended-with-\$?; sleep 30"
wait_for "Hit any key to return to system"
screen | grep -q "LUMVAR - v1.00"
# The banner's own bar code: full, left and right half blocks.
screen | grep -q "▌▐▐▌█▐▐▐▌█ ▌▌█▐▐▌▐▐▐▐▐▌▐▐▌█▐▐▐▌▐▐▌▐▐▐▐▌▌▐▐▌█▐"
screen | grep -q "Type mismatch in module LUMVAR   at address 0012:0001"
if screen | grep -q "ended-with"; then
  echo "the run did not wait for a key"
  exit 1
fi
tmux send-keys -t "$session" x
wait_for "ended-with-0"
tmux kill-session -t "$session"
echo "banner, report, prompt and key: as they should be"
