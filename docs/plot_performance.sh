#!/usr/bin/env bash
# Draws docs/performance.png, the time per record against the records, one
# line per graph shape, from docs/performance-curve.tsv (the TSV that
# bench/cost_curve.sh writes: shape, records, median_s, ns_per_record, ...,
# floor_s). The floor program's time per record on the uniform graphs is
# drawn dashed for scale. Needs gnuplot (Debian: gnuplot-nox).
set -euo pipefail
cd "$(dirname "$0")"
command -v gnuplot >/dev/null || { echo "plot_performance.sh: needs gnuplot (Debian: apt-get install gnuplot-nox)" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
shapes=$(awk -F'\t' 'NR > 1 && $3 != "MISMATCH" && !seen[$1]++ { print $1 }' performance-curve.tsv)
plots=()
for s in $shapes; do
  awk -F'\t' -v s="$s" '$1 == s && $3 != "MISMATCH" { print $2 / 1e6, $4 }' performance-curve.tsv >"$tmp/$s.dat"
  plots+=("'$tmp/$s.dat' using 1:2 with linespoints linewidth 2 pointsize 1.3 title '$s'")
done
awk -F'\t' '$1 == "uniform" && $3 != "MISMATCH" { print $2 / 1e6, $6 * 1e9 / $2 }' performance-curve.tsv >"$tmp/floor.dat"
plots+=("'$tmp/floor.dat' using 1:2 with linespoints dashtype 2 linecolor 'gray40' title 'floor (uniform)'")
gnuplot <<GP
set terminal pngcairo size 900,560 font "sans,11" noenhanced
set output "performance.png"
set title "Median wall time per record against edge-list size, per graph shape"
set xlabel "records (millions)"
set ylabel "ns per record"
set logscale x
set xrange [0.8:260]
set xtics ("1" 1, "2" 2, "5" 5, "10" 10, "20" 20, "50" 50, "100" 100, "200" 200)
set yrange [0:*]
set key top left
set grid
plot $(IFS=,; echo "${plots[*]}")
GP
