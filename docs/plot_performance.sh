#!/usr/bin/env bash
# Draws docs/performance.png (time against records, ours and the peers) from
# docs/performance-curve.tsv: columns program, records, median seconds, as
# bench/cost_curve.sh measures them. Needs gnuplot (Debian: gnuplot-nox).
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
programs=$(awk -F'\t' 'NR > 1 && !seen[$1]++ { print $1 }' performance-curve.tsv)
plots=()
for p in $programs; do
  awk -F'\t' -v p="$p" '$1 == p { print $2 / 1e6, $3 }' performance-curve.tsv > "$tmp/$p.dat"
  plots+=("'$tmp/$p.dat' using 1:2 with linespoints linewidth 2 pointsize 1.3 title '$p'")
done
gnuplot <<GP
set terminal pngcairo size 900,560 font "sans,11" noenhanced
set output "performance.png"
set title "Whole-process median wall time against edge-list size (random graphs, 5 records per vertex)"
set xlabel "records (millions)"
set ylabel "seconds"
set logscale xy
set key top left
set grid
plot $(IFS=,; echo "${plots[*]}")
GP
