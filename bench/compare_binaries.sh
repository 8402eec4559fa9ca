#!/usr/bin/env bash
# Two builds of the tool side by side on one graph: ROUNDS whole-process runs
# of each, interleaved (A then B, B then A in the next round, and so on), so
# that a shared machine's drift falls on both alike. Prints the medians of
# wall time and peak RSS and their ratios B/A; exits 1 if the two ever print
# different lines.
#
#   bench/compare_binaries.sh A B GRAPH [CPUS] [ROUNDS] [IDLE]
#
# CPUS is a taskset list (default: all this script may use, e.g. 0 for one
# CPU, 0-14), ROUNDS defaults to 11. IDLE (default 0) is how many seconds to
# wait before each run: a virtual machine that gives free memory back to its
# host after a while (free page reporting, 2 s on Linux) makes a run after a
# pause fault in memory that a run straight after another finds ready. Wall time comes from the shell's clock
# (microseconds), the peak from /usr/bin/time (Debian package `time`).
set -euo pipefail

usage() {
  echo "usage: $0 A B GRAPH [CPUS] [ROUNDS] [IDLE]" >&2
  exit 2
}
if [ $# -lt 3 ] || [ $# -gt 6 ]; then usage; fi
a=$(realpath "$1")
b=$(realpath "$2")
graph=$3
cpus=${4:-$(taskset -cp $$ | sed 's/.*: //')}
rounds=${5:-11}
idle=${6:-0}
if [ ! -x "$a" ] || [ ! -x "$b" ] || [ ! -r "$graph" ]; then usage; fi
[ -x /usr/bin/time ] || { echo "$0: needs /usr/bin/time (apt-get install time)" >&2; exit 2; }

out=$(mktemp)
trap 'rm -f "$out"' EXIT
times_a=()
times_b=()
peaks_a=()
peaks_b=()
line_a=
line_b=
for ((round = 0; round < rounds; round++)); do
  order=(a b)
  ((round % 2 == 0)) || order=(b a)
  for which in "${order[@]}"; do
    binary=$a
    [ "$which" = b ] && binary=$b
    sleep "$idle"
    start=$EPOCHREALTIME
    peak=$({ /usr/bin/time -f %M taskset -c "$cpus" "$binary" "$graph" >"$out"; } 2>&1)
    end=$EPOCHREALTIME
    seconds=$(echo "$end - $start" | bc -l)
    if [ "$which" = a ]; then
      times_a+=("$seconds") peaks_a+=("$peak") line_a=$(cat "$out")
    else
      times_b+=("$seconds") peaks_b+=("$peak") line_b=$(cat "$out")
    fi
  done
  [ "$line_a" = "$line_b" ] || { echo "$0: A printed '$line_a', B '$line_b'" >&2; exit 1; }
done

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
ta=$(median "${times_a[@]}")
tb=$(median "${times_b[@]}")
pa=$(median "${peaks_a[@]}")
pb=$(median "${peaks_b[@]}")
printf '%s, CPUs %s, %d rounds, idle %s s, nproc %s: A %.4f s %s KiB, B %.4f s %s KiB, B/A time %.3f, peak %.3f\n' \
  "$(basename "$graph")" "$cpus" "$rounds" "$idle" "$(nproc)" "$ta" "$pa" "$tb" "$pb" \
  "$(echo "$tb / $ta" | bc -l)" "$(echo "$pb / $pa" | bc -l)"
