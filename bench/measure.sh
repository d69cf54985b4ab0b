# Shell functions the whole-process benchmarks share; sourced, not run.
# RUNS must be set by the sourcing script.

# Wall-clock and CPU (user + system) time of RUNS runs of the command, in
# milliseconds: "WALL CPU", each the median of its runs. CPU time is the
# steadier figure on a machine that other work shares.
median_ms() {
  local walls=() cpus=() times
  for _ in $(seq "$RUNS"); do
    times=$( { TIMEFORMAT='%3R %3U %3S'; time "$@" >/dev/null 2>&1; } 2>&1)
    read -r wall user system <<<"$times"
    walls+=("$wall")
    cpus+=("$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')")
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
