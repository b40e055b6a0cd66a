#!/bin/sh
# A driverless (IPP Everywhere) printer of the tests' own: ippeveprinter on
# loopback, taking PDF, keeping each document it prints whole in
# OUTPUT-N, N being its own number for the job (1, 2, ... as jobs come).
# ippeveprinter will not start without DNS-SD, so it gets a D-Bus system bus
# and an avahi daemon of its own: the bus's socket is in DIR, and avahi runs
# in mount and network namespaces of its own (its pid file and socket are
# in a fixed place, /run/avahi-daemon, and it must announce nothing on the
# machine's network), so that neither meets the machine's own daemons.
#   private-driverless.sh start DIR PORT OUTPUT
#   private-driverless.sh stop DIR
# Needs root (the namespaces), dbus-daemon, avahi-daemon and ippeveprinter.
set -eu
PATH="$PATH:/usr/sbin:/sbin"
command="$1"
dir="$2"

. "$(dirname "$0")/daemons.sh"
# The daemons are stopped, and gone before the folder goes.
stop() {
  for daemon in printer avahi dbus; do
    [ -f "$dir/$daemon.pid" ] && kill "$(cat "$dir/$daemon.pid")" 2>/dev/null || true
  done
  for daemon in printer avahi dbus; do
    [ -f "$dir/$daemon.pid" ] || continue
    pid=$(cat "$dir/$daemon.pid")
    wait_until 60 gone "$pid" || kill -KILL "$pid" 2>/dev/null || true
    rm -f "$dir/$daemon.pid"
  done
}

if [ "$command" = stop ]; then
  stop
  exit 0
fi

port="$3"
output="$4"
mkdir -p "$dir/spool"
DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/bus"
export DBUS_SYSTEM_BUS_ADDRESS

cat > "$dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>$DBUS_SYSTEM_BUS_ADDRESS</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
# No interface but loopback, which carries no multicast: nothing is
# announced anywhere, yet the daemon takes ippeveprinter's registration.
cat > "$dir/avahi.conf" <<CONF
[server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-addresses=no
publish-hinfo=no
publish-workstation=no
publish-domain=no
[reflector]
enable-reflector=no
CONF
cat > "$dir/keep" <<KEEP
#!/bin/sh
# The document, kept whole under the printer's number for the job.
cp "\$1" "$output-\$IPP_JOB_ID.part" && mv "$output-\$IPP_JOB_ID.part" "$output-\$IPP_JOB_ID"
KEEP
chmod 755 "$dir/keep"

fail() {
  echo "private driverless printer: $1; see $dir/*.log" >&2
  stop
  exit 1
}
# The daemon's answer on the private bus: its state, 2 once it runs.
avahi_runs() {
  dbus-send --system --print-reply --dest=org.freedesktop.Avahi / org.freedesktop.Avahi.Server.GetState \
    2>/dev/null | grep -q 'int32 2'
}
printer_answers() {
  ipptool -T 5 "ipp://127.0.0.1:$port/ipp/print" get-printer-attributes.test > /dev/null 2>&1
}

dbus-daemon --config-file="$dir/bus.conf" --nofork --nopidfile --nosyslog > "$dir/dbus.log" 2>&1 &
echo $! > "$dir/dbus.pid"
pid=$(cat "$dir/dbus.pid")
# A daemon that ended is not waited for.
starting() { gone "$pid" || [ -S "$dir/bus" ]; }
wait_until 60 starting && ! gone "$pid" || fail "dbus-daemon did not start"

unshare --mount --net --propagation private sh -c \
  'mount -t tmpfs tmpfs /run && mkdir /run/avahi-daemon &&
   exec avahi-daemon --no-drop-root --no-chroot --no-rlimits --no-proc-title -f "$1"' \
  sh "$dir/avahi.conf" > "$dir/avahi.log" 2>&1 &
echo $! > "$dir/avahi.pid"
pid=$(cat "$dir/avahi.pid")
starting() { gone "$pid" || avahi_runs; }
wait_until 60 starting && ! gone "$pid" || fail "avahi-daemon did not start"

# "localhost": loopback only, IPv4 and IPv6.
ippeveprinter -p "$port" -n localhost -d "$dir/spool" -f application/pdf,image/pwg-raster -F application/pdf \
  -c "$dir/keep" -m "lumvar tests driverless" "lumvar tests driverless $port" > "$dir/printer.log" 2>&1 &
echo $! > "$dir/printer.pid"
pid=$(cat "$dir/printer.pid")
# Its port may have been taken in the meantime: then it ends.
starting() { gone "$pid" || printer_answers; }
wait_until 60 starting && ! gone "$pid" || fail "ippeveprinter did not start"
