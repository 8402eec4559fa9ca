#!/usr/bin/env bash
# Times mstweight beside the peer programs of bench/peers/ (the same total
# computed with LEMON, the Boost Graph Library and igraph, and floor_parse,
# which only reads and tokenises) and prints one Markdown table of median
# wall times, ratios and peak memory.
#
#   bench/compare_peers.sh [DATASET...]     default: m200k grid1m l1m long5m
#
# Datasets (bench/generate_edge_list, weights 1..1000): s10k 50k records,
# m200k 1M, grid1m a 1000x1000 road-like grid (1.9M), l1m 5M, long5m 5M with
# 30-byte names.
#
# Steps: builds the `bench` preset (a peer whose library is missing is
# skipped); checks mstweight and every peer against the small edge lists of
# bench/peers/cases/; generates the datasets into $BENCH_OUT (default
# /tmp/mstweight-peers; kept, and regenerated when the generator changes);
# checks that every peer prints mstweight's total (a MISMATCH fails the
# script); times every program RUNS times (default 5) after one warm-up run,
# with hyperfine if it is installed (TIMER=loop: always the loop), else in a
# loop that interleaves the programs, round by round; measures peak RSS with
# GNU time.
#
# Environment: MSTWEIGHT=PATH times that binary as mstweight instead of the
# one built here; PEERS="lemon_kruskal ..." picks the peers (default all
# four); RUNS=N; BENCH_OUT=DIR; JOBS=N build jobs (default up to 8).
# Missing Debian packages are installed when run as root, else named.
set -euo pipefail
# Paths given relative to where the script was started from.
[ -z "${MSTWEIGHT:-}" ] || MSTWEIGHT=$(realpath "$MSTWEIGHT")
out=$(realpath -m "${BENCH_OUT:-/tmp/mstweight-peers}")
cd "$(dirname "$0")/.."
sets=${*:-m200k grid1m l1m long5m}
runs=${RUNS:-5}
peers=${PEERS:-lemon_kruskal bgl_kruskal bgl_prim igraph_mst}
jobs=${JOBS:-$(($(nproc) < 8 ? $(nproc) : 8))}
say() { printf '%s\n' "$*" >&2; }
fail() { say "compare_peers: $*"; exit 1; }

dataset_options() {
  case $1 in
    s10k) echo --vertices 10000 --records 50000 --dup-frac 0.01 --self-frac 0.001 --seed 101 ;;
    m200k) echo --vertices 200000 --records 1000000 --dup-frac 0.01 --self-frac 0.001 --seed 102 ;;
    l1m) echo --vertices 1000000 --records 5000000 --dup-frac 0.01 --self-frac 0.001 --seed 103 ;;
    grid1m) echo --shape grid --rows 1000 --cols 1000 --grid-drop 0.05 --grid-diag 0.01 \
      --dup-frac 0.01 --seed 104 ;;
    long5m) echo --vertices 1000000 --records 5000000 --names long --name-len 30 \
      --dup-frac 0.01 --self-frac 0.001 --seed 105 ;;
    *) return 1 ;;
  esac
}
for s in $sets; do dataset_options "$s" >/dev/null || fail "unknown dataset $s"; done

# Tools and libraries. Debian package names; elsewhere, install the same by hand.
if command -v dpkg >/dev/null; then
  wanted="cmake g++ make libbenchmark-dev time hyperfine liblemon-dev libboost-graph-dev libigraph-dev"
  missing=()
  for p in $wanted; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
  if [ ${#missing[@]} -gt 0 ] && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    say "installing ${missing[*]}"
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
      --no-install-recommends "${missing[@]}" >/dev/null
  elif [ ${#missing[@]} -gt 0 ]; then
    say "missing packages: ${missing[*]} (apt-get install ${missing[*]}); going on without them"
  fi
fi
/usr/bin/time -f %M true >/dev/null 2>&1 ||
  fail "needs GNU time as /usr/bin/time for peak memory (Debian: apt-get install time)"
command -v hyperfine >/dev/null ||
  say "hyperfine not found (Debian: apt-get install hyperfine): timing in a plain loop"

mkdir -p "$out"
cmake --preset bench >"$out/configure.log" 2>&1 || { cat "$out/configure.log" >&2; exit 1; }
grep 'is not built' "$out/configure.log" >&2 || true
cmake --build --preset bench -j "$jobs" >"$out/build.log" 2>&1 ||
  { tail -n 40 "$out/build.log" >&2; exit 1; }
ours=${MSTWEIGHT:-build/bench/mstweight}
[ -x "$ours" ] || fail "no binary $ours"
generate=build/bench/bench/generate_edge_list
names=(mstweight floor_parse)
paths=("$ours" build/bench/bench/peers/floor_parse)
for p in $peers; do
  if [ -x "build/bench/bench/peers/$p" ]; then
    names+=("$p")
    paths+=("build/bench/bench/peers/$p")
  else
    say "peer $p was not built: left out"
  fi
done
checked=(0)  # the programs that print the total: all but floor_parse
for i in "${!names[@]}"; do [ "$i" -lt 2 ] || checked+=("$i"); done

failed=0
while read -r file want; do
  for i in "${checked[@]}"; do
    got=$("${paths[i]}" "bench/peers/cases/$file")
    [ "$got" = "$want" ] || { say "MISMATCH on $file: ${names[i]} prints $got, not $want"; failed=1; }
  done
done <bench/peers/cases/expected_totals
[ "$failed" = 0 ] || exit 1
say "all programs agree on the $(wc -l <bench/peers/cases/expected_totals) edge lists of bench/peers/cases"

median() { sort -g | awk 'NF { v[++n] = $1 } END { print n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }'; }
seconds_now() { date +%s.%N; }

# Fills med[i] with the median wall seconds of program i on $1.
time_programs() {
  local file=$1 i r start
  med=()
  if [ "${TIMER:-}" != loop ] && command -v hyperfine >/dev/null; then
    local commands=()
    for i in "${!names[@]}"; do commands+=(-n "${names[i]}" "$(printf '%q %q' "${paths[i]}" "$file")"); done
    hyperfine -N -w 1 -r "$runs" --export-csv "$out/times.csv" "${commands[@]}" >/dev/null
    for i in "${!names[@]}"; do
      med[i]=$(awk -F, -v n="${names[i]}" 'NR == 1 { for (c = 1; c <= NF; c++) if ($c == "median") m = c }
        NR > 1 && $1 == n { print $m }' "$out/times.csv")
    done
  else
    local -A times=()
    for r in $(seq 0 "$runs"); do  # round 0 is the warm-up
      for i in "${!names[@]}"; do
        start=$(seconds_now)
        "${paths[i]}" "$file" >/dev/null
        [ "$r" = 0 ] || times[$i]+="$(awk -v a="$start" -v b="$(seconds_now)" 'BEGIN { print b - a }') "
      done
    done
    for i in "${!names[@]}"; do med[i]=$(tr ' ' '\n' <<<"${times[$i]}" | median); done
  fi
}

header="| dataset | records |"
rule="|---|---:|"
for n in "${names[@]}"; do header+=" $n |"; rule+="---:|"; done
header+=" fastest peer / ours | ours / floor |"
rule+="---:|---:|"
for i in "${checked[@]}"; do header+=" RSS ${names[i]} |"; rule+="---:|"; done
rows=()
load_before=$(uptime)
for s in $sets; do
  file="$out/$s.txt"
  options=$(dataset_options "$s")
  if [ ! -s "$file" ] || [ "$generate" -nt "$file" ] || [ "$(cat "$file.options" 2>/dev/null)" != "$options" ]; then
    say "generating $s: $options --weights small"
    # shellcheck disable=SC2086  # the options are words
    "$generate" $options --weights small >"$file.part"
    mv "$file.part" "$file"
    echo "$options" >"$file.options"
  fi
  want=$("$ours" "$file")
  for i in "${checked[@]}"; do
    got=$("${paths[i]}" "$file")
    [ "$got" = "$want" ] || { say "MISMATCH on $s: ${names[i]} prints $got, mstweight $want"; failed=1; }
  done
  [ "$failed" = 0 ] || exit 1
  say "$s: every program prints $want; timing $runs runs each"
  time_programs "$file"
  records=$(wc -l <"$file")
  row="| $s | $(awk -v r="$records" 'BEGIN { if (r >= 1e6) printf "%.1fM", r / 1e6; else printf "%.0fk", r / 1e3 }') |"
  for i in "${!names[@]}"; do row+=" $(printf '%.3f' "${med[i]}") s |"; done
  fastest=$(for i in "${checked[@]}"; do [ "$i" = 0 ] || echo "${med[i]}"; done | sort -g | head -n 1)
  if [ -n "$fastest" ]; then
    row+=" $(awk -v a="$fastest" -v b="${med[0]}" 'BEGIN { printf "%.1fx", a / b }') |"
  else
    row+=" - |"
  fi
  row+=" $(awk -v a="${med[0]}" -v b="${med[1]}" 'BEGIN { printf "%.1fx", a / b }') |"
  for i in "${checked[@]}"; do
    /usr/bin/time -f %M -o "$out/rss" "${paths[i]}" "$file" >/dev/null
    row+=" $(awk '{ printf "%.0f", $1 / 1024 }' "$out/rss") MiB |"
  done
  rows+=("$row")
done

echo "$header"
echo "$rule"
printf '%s\n' "${rows[@]}"
echo
echo "Median wall time of $runs runs a program, whole process; mstweight is $ours."
echo "Load before: $load_before"
echo "Load after: $(uptime)"
