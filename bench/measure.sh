# Shell functions the whole-process benchmarks share; sourced, not run.
# RUNS must be set by the sourcing script.

# How long one round of median_s lasts at least: a round repeats a short
# command until then, since the shell's clock counts whole milliseconds and
# a small bundle's whole process takes one or two.
ROUND_SECONDS=0.2

# Wall-clock and CPU (user + system) seconds of one run of the command:
# the time of `repeats` runs in a row over their number.
round_s() {
  local repeats=$1 times; shift
  times=$( { TIMEFORMAT='%3R %3U %3S'; time for _ in $(seq "$repeats"); do "$@" >/dev/null 2>&1; done; } 2>&1)
  read -r wall user system <<<"$times"
  awk -v w="$wall" -v u="$user" -v s="$system" -v n="$repeats" 'BEGIN { printf "%.6f %.6f\n", w / n, (u + s) / n }'
}

# Wall-clock and CPU (user + system) time of one run of the command, in
# seconds: "WALL CPU", each the median of RUNS rounds. CPU time is the
# steadier figure on a machine that other work shares.
median_s() {
  local walls=() cpus=() repeats wall cpu
  read -r wall _ < <(round_s 1 "$@")
  repeats=$(awk -v w="$wall" -v r="$ROUND_SECONDS" 'BEGIN { n = w > 0 ? int(r / w) : 100; print n < 1 ? 1 : n }')
  for _ in $(seq "$RUNS"); do
    read -r wall cpu < <(round_s "$repeats" "$@")
    walls+=("$wall")
    cpus+=("$cpu")
  done
  local middle=$(((RUNS + 1) / 2))
  echo "$(printf '%s\n' "${walls[@]}" | sort -g | sed -n "${middle}p")" \
       "$(printf '%s\n' "${cpus[@]}" | sort -g | sed -n "${middle}p")"
}

# Peak resident memory of one run of the command, in kilobytes.
peak_kb() {
  local out
  out=$(mktemp)
  /usr/bin/time -f %M -o "$out" "$@" >/dev/null
  tail -n 1 "$out"
  rm -f "$out"
}
