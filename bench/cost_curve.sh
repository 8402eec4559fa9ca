#!/usr/bin/env bash
# How mstweight's cost per record grows with the input, per graph shape: for
# each shape and size it generates a graph (bench/generate_edge_list.cpp),
# checks the tool's total against the independent verifier
# (bench/verify_msf.cpp), and times the tool RUNS times interleaved with the
# read-and-tokenise floor (a program that only reads and splits the file).
# It prints a Markdown table and writes the same figures as TSV; any total
# that differs from the verifier's is a MISMATCH row and a non-zero exit.
#
#   bench/cost_curve.sh
#
# Environment:
#   SHAPES     default "uniform rmat grid bipartite repeats"
#   SIZES      base records, default "1000000 2000000 5000000 10000000 20000000 50000000"
#   BIG_SIZES  extra sizes for the uniform shape only, default "100000000 200000000"
#              (the 200M file is about 4.9 GB and the tool and the verifier
#              each need several GiB for it; BIG_SIZES= skips them)
#   RUNS       timed runs per program and size, default 3
#   BIG_RUNS   the same for sizes above 50M, default 1
#   BINARY     the tool, default build/bench/mstweight
#   FLOOR      the floor program, default build/bench/bench/peers/floor_parse
#              (bench/peers/floor_parse.cpp), else build/bench/bench/floor_parse
#   TSV        where the TSV goes, default build/cost_curve.tsv
#   TOTALS     the verifier's totals, kept between runs, default
#              build/cost_curve_totals.tsv: a graph is verified again only
#              when the generator, the verifier or the graph's options change
#   TMPDIR     where the graphs are written (one at a time, deleted after)
#
# Graphs: --records N --weights small --dup-frac 0.01 --self-frac 0.001 and
# the shape (grid: a square of about N/2 cells, so about 0.96 N records);
# ns per record and bytes per record divide by the records actually written.
set -euo pipefail
cd "$(dirname "$0")/.."

shapes=${SHAPES:-uniform rmat grid bipartite repeats}
sizes=${SIZES:-1000000 2000000 5000000 10000000 20000000 50000000}
big_sizes=${BIG_SIZES-100000000 200000000}
runs=${RUNS:-3}
big_runs=${BIG_RUNS:-1}
binary=${BINARY:-build/bench/mstweight}
floor=${FLOOR:-build/bench/bench/peers/floor_parse}
tsv=${TSV:-build/cost_curve.tsv}
totals=${TOTALS:-build/cost_curve_totals.tsv}
generate=build/bench/bench/generate_edge_list
verify=build/bench/bench/verify_msf

# Tools: GNU time for the peak RSS, awk for the arithmetic.
if [[ ! -x /usr/bin/time ]] || ! /usr/bin/time -f %M true >/dev/null 2>&1; then
  if [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null; then
    apt-get install -y time >/dev/null
  else
    echo "cost_curve.sh: needs GNU time as /usr/bin/time (Debian: apt-get install time)" >&2
    exit 2
  fi
fi
for tool in awk cmake sort; do
  command -v "$tool" >/dev/null || { echo "cost_curve.sh: needs $tool" >&2; exit 2; }
done

cmake --preset bench >/dev/null
cmake --build --preset bench -j 8 --target generate_edge_list verify_msf >/dev/null
if [[ -z ${BINARY:-} ]]; then cmake --build --preset bench -j 8 --target mstweight >/dev/null; fi
if [[ -z ${FLOOR:-} ]]; then
  cmake --build --preset bench -j 8 --target floor_parse >/dev/null 2>&1 || true
  [[ -x $floor ]] || floor=build/bench/bench/floor_parse
fi
for program in "$binary" "$floor"; do
  [[ -x $program ]] || { echo "cost_curve.sh: $program is not an executable (set BINARY= or FLOOR=)" >&2; exit 2; }
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$(dirname "$tsv")" "$(dirname "$totals")"
touch "$totals"
# Totals are reused only for the same generator and verifier binaries.
tools=$(cat "$generate" "$verify" | cksum | awk '{ print $1 }')

median() { sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

# Runs a program on a file: prints "seconds peak_rss_kb" and leaves its
# standard output in $tmp/out.
timed() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -o "$tmp/rss" -f %M "$1" "$2" >"$tmp/out" || true
  end=$(date +%s%N)
  echo "$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f", (e - s) / 1e9 }') $(tail -n 1 "$tmp/rss")"
}

# Bytes the graph will take, to check the disk before writing it.
estimate() {
  case $1 in
    bipartite) echo $(($2 * 75)) ;;
    *) echo $(($2 * 26)) ;;
  esac
}

status=0
printf 'shape\trecords\tmedian_s\tns_per_record\trss_bytes_per_record\tfloor_s\tours_per_floor\tload\n' >"$tsv"
printf '| shape | records | median wall s | ns per record | peak RSS bytes per record | floor s | ours / floor | load |\n'
printf '|---|---:|---:|---:|---:|---:|---:|---:|\n'
for shape in $shapes; do
  shape_sizes=$sizes
  if [[ $shape == uniform ]]; then shape_sizes="$sizes $big_sizes"; fi
  for n in $shape_sizes; do
    free=$(df -P -B1 "$tmp" | awk 'NR == 2 { print $4 }')
    if (($(estimate "$shape" "$n") > free)); then
      echo "cost_curve.sh: not enough space in $tmp for $shape $n" >&2
      status=1
      continue
    fi
    file="$tmp/$shape-$n.txt"
    "$generate" --shape "$shape" --records "$n" --weights small --dup-frac 0.01 \
      --self-frac 0.001 -o "$file"
    records=$(wc -l <"$file")
    key="$shape $n $tools"
    expected=$(awk -F'\t' -v key="$key" '$1 == key { total = $2 } END { print total }' "$totals")
    if [[ -z $expected ]]; then
      expected=$("$verify" "$file")
      if [[ $expected =~ ^-?[0-9]+$ ]]; then printf '%s\t%s\n' "$key" "$expected" >>"$totals"; fi
    fi
    rounds=$runs
    if ((n > 50000000)); then rounds=$big_runs; fi
    ours=()
    floors=()
    rss=0
    mismatch=
    for ((round = 0; round < rounds; ++round)); do
      # Alternating which goes first evens out what the other left in the caches.
      for which in $( ((round % 2 == 0)) && echo "ours floor" || echo "floor ours"); do
        if [[ $which == ours ]]; then
          read -r seconds kb < <(timed "$binary" "$file")
          ours+=("$seconds")
          ((kb > rss)) && rss=$kb
          got=$(cat "$tmp/out")
          [[ $got == "$expected" ]] || mismatch="tool printed '$got', verifier '$expected'"
        else
          read -r seconds kb < <(timed "$floor" "$file")
          floors+=("$seconds")
        fi
      done
    done
    rm -f "$file"
    load=$(awk '{ print $1 }' /proc/loadavg)
    if [[ -n $mismatch ]]; then
      printf '| %s | %d | MISMATCH: %s | | | | | %s |\n' "$shape" "$records" "$mismatch" "$load"
      printf '%s\t%d\tMISMATCH\t\t\t\t\t%s\n' "$shape" "$records" "$load" >>"$tsv"
      status=1
      continue
    fi
    wall=$(printf '%s\n' "${ours[@]}" | median)
    floor_wall=$(printf '%s\n' "${floors[@]}" | median)
    awk -v shape="$shape" -v records="$records" -v wall="$wall" -v floor="$floor_wall" \
      -v kb="$rss" -v load="$load" -v tsv="$tsv" 'BEGIN {
        ns = wall * 1e9 / records; bytes = kb * 1024 / records; ratio = wall / floor
        printf "| %s | %d | %.3f | %.0f | %.1f | %.3f | %.2f | %s |\n", shape, records, wall, ns, bytes, floor, ratio, load
        printf "%s\t%d\t%.4f\t%.1f\t%.2f\t%.4f\t%.3f\t%s\n", shape, records, wall, ns, bytes, floor, ratio, load >> tsv
      }'
  done
done
exit "$status"
