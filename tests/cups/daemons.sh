# Shell functions for the scripts that start the tests' private daemons;
# sourced, not run.

# Waits until a command succeeds, polling, up to a bound far above what
# even a busy machine needs; fails after it.
#   wait_until SECONDS COMMAND...
wait_until() {
  tries=$(($1 * 10))
  shift
  until "$@"; do
    tries=$((tries - 1))
    [ $tries -gt 0 ] || return 1
    sleep 0.1
  done
}

# A daemon that has ended is gone, though it may wait a while as a zombie
# for the process that adopted it to reap it.
gone() {
  ! kill -0 "$1" 2>/dev/null || [ "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)" = Z ]
}
