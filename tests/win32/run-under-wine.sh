#!/bin/sh
# Runs the Windows build's tests under Wine, in a Wine prefix of their own:
#   tests/win32/run-under-wine.sh [BUILD_DIR]      (default: build-win)
# Wine's server and services start first with every descriptor on
# /dev/null: started by a test they would inherit CTest's pipes, and CTest
# would wait for them. LPT1 is mapped to a file; as root, a private cupsd
# gives Wine's spooler a raw queue to print to.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-build-win}" && pwd)
work=$(mktemp -d)
export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

cupsd_started=
cleanup() {
  wineserver -k > /dev/null 2>&1 || true
  [ -n "$cupsd_started" ] && "$root/tests/cups/private-cupsd.sh" stop "$work/cups"
  rm -rf "$work" 2> /dev/null || { sleep 1; rm -rf "$work"; }
}
trap cleanup EXIT

# A private CUPS server, before Wine first asks for its printers.
if [ "$(id -u)" = 0 ] && [ -x /usr/sbin/cupsd ]; then
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' 2> /dev/null ||
    echo 46310)
  chmod 755 "$work"
  "$root/tests/cups/private-cupsd.sh" start "$work/cups" "$port" lumvar_test "$work/queue.prn"
  cupsd_started=1
  export CUPS_SERVER="127.0.0.1:$port"
  export LUMVAR_TEST_QUEUE=lumvar_test LUMVAR_TEST_QUEUE_OUTPUT="Z:$(echo "$work/queue.prn" | tr / '\\')"
  : > "$work/queue.prn"
else
  echo "run-under-wine: not root or no cupsd: the spooler test will say it is skipped"
fi

mkdir -p "$WINEPREFIX"
wineserver -p < /dev/null > /dev/null 2>&1
wine wineboot -i < /dev/null > /dev/null 2>&1
: > "$work/lpt1.prn"
ln -sf "$work/lpt1.prn" "$WINEPREFIX/dosdevices/lpt1"
export LUMVAR_TEST_LPT1="Z:$(echo "$work/lpt1.prn" | tr / '\\')"

status=0
"$root/tests/run-tests.sh" "$build" || status=$?
exit $status
