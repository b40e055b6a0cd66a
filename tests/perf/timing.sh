# Sourced by the benchmarks: what they share.

# Texts of eight characters of Code 39, the same ones every time.
code39_texts() { # COUNT
  awk -v n="$1" 'BEGIN { srand(39); c = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (i = 0; i < n; i++) { t = ""; for (k = 0; k < 8; k++) t = t substr(c, int(rand() * 36) + 1, 1); print t } }'
}

seconds() { # the wall time of a command, in seconds
  start=$(date +%s%N)
  "$@" > /dev/null 2>&1
  end=$(date +%s%N)
  echo "$start $end" | awk '{ printf "%.6f\n", ($2 - $1) / 1e9 }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Runs two commands by turns, ROUNDS times each, so that a moment of load
# falls on both; sets ours and theirs to the medians of their times.
race() { # ROUNDS OURS THEIRS
  race_ours=$(mktemp)
  race_theirs=$(mktemp)
  race_round=0
  while [ $race_round -lt "$1" ]; do
    seconds "$2" >> "$race_ours"
    seconds "$3" >> "$race_theirs"
    race_round=$((race_round + 1))
  done
  ours=$(median < "$race_ours")
  theirs=$(median < "$race_theirs")
  rm -f "$race_ours" "$race_theirs"
}

# The ratio of ours to theirs against its goal; a clear regression, twice
# the goal, fails.
judge() { # NAME OURS THEIRS GOAL
  awk -v name="$1" -v a="$2" -v b="$3" -v goal="$4" 'BEGIN {
    r = a / b; printf "%s = %.3f (goal at most %s)\n", name, r, goal; exit (r > 2 * goal) }'
}
