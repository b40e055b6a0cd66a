#!/bin/sh
# lumvar.exe in its key wait at a console, under Wine, in tmux, driven by
# console_probe.exe, which shares the console:
#   tests/win32/console-events-in-tmux.sh LUMVAR_EXE PROBE_EXE interrupt
#     a Ctrl-C event during the wait (Wine makes one of SIGINT, which this
#     script sends to lumvar's process): the wait ends, the console mode is
#     the one lumvar found, the exit status is 0;
#   tests/win32/console-events-in-tmux.sh LUMVAR_EXE PROBE_EXE modifiers
#     bare Shift, Ctrl, Alt, Caps Lock, Windows and lock keys do not end the
#     wait; the next real key does.
set -eu
exe=$1
probe=$2
action=$3
session="lumvar-wine-events-$$"
. "$(dirname "$0")/tmux-screen.sh"
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

# A copy of its own, so that its process is found by its path alone.
cp "$exe" "$work/lumvar.exe"
lumvar=$(windows_path "$work/lumvar.exe")
tmux new-session -d -s "$session" -x 160 -y 30 \
  "env WINEDEBUG=-all wine '$probe' '$lumvar' $action; echo probe-ended-\$?; sleep 30"

if [ "$action" = interrupt ]; then
  wait_for "lumvar is in the key wait"
  pid=
  for entry in /proc/[0-9]*; do
    # Wine gives the process its Windows arguments: "Z:\...\lumvar.exe", "/%".
    name=$( (tr '\0' '\n' < "$entry/cmdline" | head -n 1) 2> /dev/null) || continue
    if [ "$name" = "$lumvar" ]; then pid=${entry#/proc/}; fi
  done
  [ -n "$pid" ] || { printf 'the process of %s was not found\n' "$lumvar"; screen; exit 1; }
  kill -INT "$pid"
fi
wait_for "probe-ended-"
screen | grep "^probe "
screen | grep -q "probe-ended-0"
