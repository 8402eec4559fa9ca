#!/usr/bin/env bash
# Prints how mstweight's cost grows with the input: for random graphs of 1M
# to 50M records (one vertex per five records, short names), the median wall
# time of RUNS runs, the peak resident memory and the time per record.
#
#   bench/cost_curve.sh [RECORDS...]        default: 1M 2M 5M 10M 20M 50M
#
# Builds the `bench` preset, generates each graph into $TMPDIR (the 50M file
# is about 1 GB) and deletes it when done. PEERS="path ..." times other
# programs that take the same argument beside ours, on the same files.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-5}
sizes=${*:-1000000 2000000 5000000 10000000 20000000 50000000}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" >/dev/null
generate=build/bench/bench/generate_edge_list
programs="build/bench/mstweight ${PEERS:-}"

median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

printf '| program | records | median wall s | ns per record | peak RSS MiB |\n|---|---:|---:|---:|---:|\n'
for records in $sizes; do
  file="$tmp/graph-$records.txt"
  "$generate" --vertices $((records / 5)) --records "$records" --weights small > "$file"
  for program in $programs; do
    times=()
    for _ in $(seq "$runs"); do
      start=$(date +%s.%N)
      "$program" "$file" >/dev/null
      times+=("$(echo "$(date +%s.%N) - $start" | bc -l)")
    done
    wall=$(printf '%s\n' "${times[@]}" | median)
    kb=$( { /usr/bin/time -f %M "$program" "$file" >/dev/null; } 2>&1 | tail -n 1)
    printf '| %s | %d | %.3f | %.0f | %d |\n' "$(basename "$program")" "$records" "$wall" \
      "$(echo "$wall * 1000000000 / $records" | bc -l)" $((kb / 1024))
  done
  rm -f "$file"
done
