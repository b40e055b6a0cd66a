#!/bin/sh
# A CUPS daemon of the tests' own: loopback only, its own spool, and a raw
# queue whose device appends each job to a file. Two more queues refuse
# jobs: QUEUE_denied to the user who runs this, QUEUE_rejecting to everyone;
# QUEUE_pdf is another raw queue, for documents, writing to OUTPUT.pdf.
# With LUMVAR_FILTER set to lumvar's CUPS filter, the server also has that
# filter and lumvar's mime files, and QUEUE_driver is a queue that takes
# PDF only (tests/cups/pdf-device.ppd); it keeps each job's document in
# OUTPUT.driver-JOBID. The server then also has the ipp backend and
# cups-filters' pdftopdf, when they are installed, which a driverless queue
# (lpadmin -m everywhere) needs.
#   private-cupsd.sh start DIR PORT QUEUE OUTPUT
#   private-cupsd.sh stop DIR
# QUEUE is the default destination.
set -eu
# lpadmin and cupsreject live in /usr/sbin, which an ordinary PATH lacks.
PATH="$PATH:/usr/sbin:/sbin"
command="$1"
dir="$2"

. "$(dirname "$0")/daemons.sh"
# lpstat's exit status says nothing: it is 0 whether the scheduler runs
# or not. Its text does, in the C locale.
scheduler_runs() { LC_ALL=C lpstat -h "127.0.0.1:$1" -r 2>/dev/null | grep -qx 'scheduler is running'; }
queues_ready() {
  LC_ALL=C lpstat -h "127.0.0.1:$port" -a 2>/dev/null > "$dir/queues"
  grep -q "^$queue accepting" "$dir/queues" && grep -q "^${queue}_denied accepting" "$dir/queues" &&
    grep -q "^${queue}_rejecting not accepting" "$dir/queues" && grep -q "^${queue}_pdf accepting" "$dir/queues" &&
    { [ -z "${LUMVAR_FILTER:-}" ] || grep -q "^${queue}_driver accepting" "$dir/queues"; }
}

if [ "$command" = stop ]; then
  if [ -f "$dir/cupsd.pid" ]; then
    pid=$(cat "$dir/cupsd.pid")
    kill "$pid" 2>/dev/null || true
    # Gone before its folder is removed.
    wait_until 60 gone "$pid" || kill -KILL "$pid" 2>/dev/null || true
    rm -f "$dir/cupsd.pid"
  fi
  exit 0
fi

port="$3"
queue="$4"
output="$5"
cupsd=/usr/sbin/cupsd
[ -x "$cupsd" ] || cupsd=$(command -v cupsd)
daemon_dir=/usr/lib/cups/daemon
gziptoany=/usr/lib/cups/filter/gziptoany
pdftopdf=/usr/lib/cups/filter/pdftopdf
ipp=/usr/lib/cups/backend/ipp

mkdir -p "$dir/spool" "$dir/cache" "$dir/state" "$dir/log" "$dir/ppd" \
  "$dir/bin/backend" "$dir/bin/filter"
ln -sf "$daemon_dir" "$dir/bin/daemon"
[ -x "$gziptoany" ] && ln -sf "$gziptoany" "$dir/bin/filter/gziptoany"

cat > "$dir/bin/backend/testfile" <<'BACKEND'
#!/bin/sh
# testfile:PATH appends the job's bytes, unchanged, to PATH.
if [ $# -eq 0 ]; then echo 'direct testfile "Unknown" "Test file"'; exit 0; fi
out="${DEVICE_URI#testfile:}"
if [ -n "${6:-}" ]; then cat "$6" >> "$out"; else cat >> "$out"; fi
BACKEND
chmod 700 "$dir/bin/backend/testfile"
cat > "$dir/bin/backend/testdocs" <<'BACKEND'
#!/bin/sh
# testdocs:PATH keeps each job's bytes, unchanged, in PATH-JOBID, which
# appears whole.
if [ $# -eq 0 ]; then echo 'direct testdocs "Unknown" "Test documents"'; exit 0; fi
out="${DEVICE_URI#testdocs:}-$1"
if [ -n "${6:-}" ]; then cat "$6" > "$out.part"; else cat > "$out.part"; fi && mv "$out.part" "$out"
BACKEND
chmod 700 "$dir/bin/backend/testdocs"
# cupsd runs a filter that only root may change, from its own folder; it
# reads mime files from its ServerRoot as from its DataDir.
if [ -n "${LUMVAR_FILTER:-}" ]; then
  install -m 0755 "$LUMVAR_FILTER" "$dir/bin/filter/lumvartopdf"
  here=$(cd "$(dirname "$0")" && pwd)
  install -m 0644 "$here/../../preview/cups/lumvar.types" "$here/../../preview/cups/lumvar.convs" "$dir/"
  if [ -x "$pdftopdf" ]; then ln -sf "$pdftopdf" "$dir/bin/filter/pdftopdf"; fi
  if [ -x "$ipp" ]; then ln -sf "$ipp" "$dir/bin/backend/ipp"; fi
fi

cat > "$dir/cupsd.conf" <<CONF
Listen 127.0.0.1:$port
Browsing No
WebInterface No
LogLevel info
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
cat > "$dir/cups-files.conf" <<CONF
ServerRoot $dir
ServerBin $dir/bin
RequestRoot $dir/spool
CacheDir $dir/cache
StateDir $dir/state
TempDir $dir/spool
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
CONF

"$cupsd" -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" > "$dir/log/cupsd.out" 2>&1 &
echo $! > "$dir/cupsd.pid"

pid=$(cat "$dir/cupsd.pid")
# A daemon that ended (its port taken in the meantime, say) is not waited for.
starting() { gone "$pid" || scheduler_runs "$port"; }
if ! wait_until 60 starting || gone "$pid"; then
  echo "private cupsd did not start; see $dir/log" >&2
  exit 1
fi
lpadmin -h "127.0.0.1:$port" -p "$queue" -E -v "testfile:$output" -m raw 2>/dev/null
lpadmin -h "127.0.0.1:$port" -d "$queue"
lpadmin -h "127.0.0.1:$port" -p "${queue}_denied" -E -v "testfile:$output.denied" -m raw 2>/dev/null
lpadmin -h "127.0.0.1:$port" -p "${queue}_denied" -u "deny:$(id -un)"
lpadmin -h "127.0.0.1:$port" -p "${queue}_rejecting" -E -v "testfile:$output.rejecting" -m raw 2>/dev/null
cupsreject -h "127.0.0.1:$port" "${queue}_rejecting"
lpadmin -h "127.0.0.1:$port" -p "${queue}_pdf" -E -v "testfile:$output.pdf" -m raw 2>/dev/null
if [ -n "${LUMVAR_FILTER:-}" ]; then
  here=$(cd "$(dirname "$0")" && pwd)
  lpadmin -h "127.0.0.1:$port" -p "${queue}_driver" -E -v "testdocs:$output.driver" -P "$here/pdf-device.ppd" \
    2>/dev/null
fi
# Ready when the server itself says so.
if ! wait_until 60 queues_ready; then
  echo "private cupsd did not set up its queues; see $dir/queues and $dir/log" >&2
  exit 1
fi
