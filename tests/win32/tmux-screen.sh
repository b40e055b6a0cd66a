# Sourced by the console scripts: a tmux session of their own, named by
# $session, removed at the end with the folder $work; screen shows what is
# on it, and wait_for waits (up to a minute) until it shows a text.
command -v tmux > /dev/null || { echo "tmux is not installed"; exit 1; }
work=$(mktemp -d)
trap 'tmux kill-session -t "$session" 2> /dev/null || true; rm -rf "$work"' EXIT
screen() { tmux capture-pane -p -t "$session"; }
wait_for() {
  tries=0
  until screen | grep -q "$1"; do
    tries=$((tries + 1))
    if [ $tries -gt 600 ]; then
      echo "not on the screen: $1"
      screen
      exit 1
    fi
    sleep 0.1
  done
}
