#!/usr/bin/env bash
# How mstweight's whole-process time falls with the CPUs it may run on. For
# each graph shape and size it generates a graph (bench/generate_edge_list),
# then runs the tool under `taskset` on the first 1, 2, 4, 8 and all of the
# CPUs this script may use, ROUNDS times, in rounds (every CPU count once a
# round, the order reversed every other round). It prints a Markdown table of
# median wall times, speed-ups over one CPU, peak RSS and bytes per record,
# writes the same as CSV, and draws the speed-ups as a PNG with gnuplot.
# Every total is checked against the one-CPU total, and the smallest size of
# each shape once against the independent verifier (bench/verify_msf.cpp); a
# difference marks its row MISMATCH (the times are still shown), is told on
# standard error in full and makes the exit status 1.
#
#   bench/scaling.sh [OPTIONS]
#
#   --records N,N,...   sizes (base records), default 10000000,50000000
#   --shapes S,S,...    default uniform,rmat,grid,bipartite
#   --cpus K,K,...      CPU counts, default 1,2,4,8 and all (capped at all)
#   --rounds N          default 3
#   --binary PATH       the tool, default build/release/mstweight (built if
#                       missing); copied away first, so a rebuild while this
#                       runs changes nothing
#   --data DIR          where the graphs go, default /tmp/mstweight-scaling;
#                       a graph is reused while its options and the generator
#                       are unchanged
#   --keep-max N        graphs of at most N base records stay in DIR for the
#                       next run, larger ones are deleted once measured;
#                       default 10000000
#   --csv FILE          default build/scaling.csv
#   --png FILE          default docs/scaling.png (--png '' draws nothing)
#   --plot-only         only draw the PNG from an existing CSV
#
# Graphs: --records N --dup-frac 0.01 --self-frac 0.001 --seed 7 and the shape,
# default weights (-10^6..10^6); grid is a square of about N/2 cells (about
# 0.96 N records), bipartite has 20-to-40-byte names (about 75 bytes a record,
# 3.7 GB at 50M). Bytes per record divide the peak RSS by the records actually
# written. The machine may be shared: the load average is printed before and
# after.
set -euo pipefail
cd "$(dirname "$0")/.."

records_list=10000000,50000000
shapes_list=uniform,rmat,grid,bipartite
cpus_list=
rounds=3
binary=
data=/tmp/mstweight-scaling
keep_max=10000000
csv=build/scaling.csv
png=docs/scaling.png
plot_only=0
say() { printf '%s\n' "$*" >&2; }
fail() { say "scaling.sh: $*"; exit 2; }
while (($#)); do
  case $1 in
    --records) records_list=$2; shift 2 ;;
    --shapes) shapes_list=$2; shift 2 ;;
    --cpus) cpus_list=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --binary) binary=$(realpath "$2"); shift 2 ;;
    --data) data=$(realpath -m "$2"); shift 2 ;;
    --keep-max) keep_max=$2; shift 2 ;;
    --csv) csv=$2; shift 2 ;;
    --png) png=$2; shift 2 ;;
    --plot-only) plot_only=1; shift ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) fail "unknown option $1 (see --help)" ;;
  esac
done
[[ $rounds =~ ^[1-9][0-9]*$ ]] || fail "--rounds wants a positive integer"

# Draws $png from $csv: speed-up against CPUs, one line per shape and size.
plot() {
  [[ -n $png ]] || return 0
  command -v gnuplot >/dev/null || { say "scaling.sh: no gnuplot (Debian: apt-get install gnuplot-nox): no plot"; return 0; }
  local dir graphs g plots=() max n
  dir=$(mktemp -d)
  graphs=$(awk -F, 'NR > 1 && !seen[$1 " " $2]++ { print $1 "-" $2 }' "$csv")
  max=$(awk -F, 'NR > 1 && $3 > m { m = $3 } END { print m + 0 }' "$csv")
  n=$(awk -F, 'NR == 2 { print $8 }' "$csv")
  for g in $graphs; do
    awk -F, -v g="$g" 'NR > 1 && $1 "-" $2 == g { print $3, $5 }' "$csv" | sort -n >"$dir/$g.dat"
    plots+=("'$dir/$g.dat' using 1:2 with linespoints linewidth 2 pointsize 1.2 title '${g%-*} $(awk -v r="${g##*-}" 'BEGIN { printf "%.3gM", r / 1e6 }') records'")
  done
  plots+=("x with lines dashtype 2 linecolor 'gray50' title 'linear'")
  gnuplot <<GP
set terminal pngcairo size 900,560 font "sans,11" noenhanced
set output "$png"
set title "mstweight: speed-up over one CPU, whole process (median of $n rounds, nproc $(nproc))"
set xlabel "CPUs (taskset)"
set ylabel "speed-up over 1 CPU"
set xrange [0:$((max + 1))]
set yrange [0:*]
set key top left
set grid
plot $(IFS=,; echo "${plots[*]}")
GP
  rm -rf "$dir"
  say "scaling.sh: drew $png"
}
if ((plot_only)); then
  [[ -s $csv ]] || fail "no CSV $csv"
  plot
  exit 0
fi

# Tools.
if ! /usr/bin/time -f %M true >/dev/null 2>&1; then
  if [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq time >/dev/null
  else
    fail "needs GNU time as /usr/bin/time (Debian: apt-get install time)"
  fi
fi
if [[ -n $png ]] && ! command -v gnuplot >/dev/null && [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends gnuplot-nox >/dev/null || true
fi
for tool in awk taskset cmake sort; do
  command -v "$tool" >/dev/null || fail "needs $tool"
done

cmake --preset bench >/dev/null
cmake --build --preset bench --target generate_edge_list verify_msf >/dev/null
generate=build/bench/bench/generate_edge_list
verify=build/bench/bench/verify_msf
if [[ -z $binary ]]; then
  binary=build/release/mstweight
  if [[ ! -x $binary ]]; then
    cmake --preset release >/dev/null && cmake --build --preset release --target mstweight >/dev/null
  fi
fi
[[ -x $binary ]] || fail "no executable $binary"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$binary" "$tmp/mstweight"
tool=$tmp/mstweight
commit=$(git log -1 --format=%h 2>/dev/null || echo unknown)
if [[ $binary != build/release/mstweight ]]; then
  measured="$binary (work tree at $commit)"
elif [[ -n $(git status --porcelain --untracked-files=no -- . ':!bench' ':!docs' 2>/dev/null) ]]; then
  measured="$binary at $commit, with changes outside bench/ and docs/"
else
  measured="$binary at $commit"
fi

# The CPUs this process may use, in order; the K-CPU runs take the first K.
mapfile -t allowed < <(awk -F'\t' '/^Cpus_allowed_list/ { print $2 }' /proc/self/status | tr ',' '\n' |
  awk -F- '{ for (c = $1; c <= ($2 == "" ? $1 : $2); c++) print c }')
all=${#allowed[@]}
((all == $(nproc))) || say "scaling.sh: $all CPUs in the affinity mask, nproc says $(nproc)"
if [[ -z $cpus_list ]]; then cpus_list=1,2,4,8,$all; fi
mapfile -t cpus < <(tr ',' '\n' <<<"$cpus_list" | awk -v all="$all" '$1 > 0 { print ($1 > all ? all : $1) }' | sort -nu)
((${#cpus[@]} > 0)) || fail "no CPU counts in '$cpus_list'"
[[ ${cpus[0]} == 1 ]] || cpus=(1 "${cpus[@]}")  # the speed-ups are over one CPU
cpu_set() { local IFS=,; echo "${allowed[*]:0:$1}"; }
read -ra shapes <<<"${shapes_list//,/ }"
read -ra sizes <<<"${records_list//,/ }"
mapfile -t sizes < <(printf '%s\n' "${sizes[@]}" | sort -nu)

median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs the tool on $1 on the first $2 CPUs: prints "seconds peak_rss_kib" and
# leaves the total in $tmp/out.
timed() {
  taskset -c "$(cpu_set "$2")" /usr/bin/time -f '%e %M' -o "$tmp/time" "$tool" "$1" >"$tmp/out" ||
    echo "exit status $?" >>"$tmp/out"
  tail -n 1 "$tmp/time"
}

mkdir -p "$data" "$(dirname "$csv")"
[[ -z $png ]] || mkdir -p "$(dirname "$png")"
status=0
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
printf 'shape,records,cpus,median_s,speedup,peak_rss_kib,bytes_per_record,rounds,check\n' >"$csv"
rows=()
for shape in "${shapes[@]}"; do
  for n in "${sizes[@]}"; do
    file=$data/$shape-$n.txt
    options="--shape $shape --records $n --dup-frac 0.01 --self-frac 0.001 --seed 7"
    if [[ ! -s $file || $generate -nt $file || $(cat "$file.options" 2>/dev/null) != "$options" ]]; then
      say "scaling.sh: generating $file"
      # shellcheck disable=SC2086  # the options are words
      "$generate" $options -o "$file.part"
      mv "$file.part" "$file"
      echo "$options" >"$file.options"
    fi
    records=$(wc -l <"$file")
    mismatch=
    declare -A times=() rss=() bad=()
    expected=
    for ((round = 0; round < rounds; ++round)); do
      order=("${cpus[@]}")
      ((round % 2 == 0)) || mapfile -t order < <(printf '%s\n' "${cpus[@]}" | sort -nr)
      for k in "${order[@]}"; do
        read -r seconds kib < <(timed "$file" "$k")
        got=$(cat "$tmp/out")
        # The first run is at one CPU: its total is the reference.
        [[ -n $expected ]] || expected=$got
        if [[ $got != "$expected" ]]; then
          mismatch+="round $((round + 1)), $k CPUs printed '$got', the first 1-CPU run '$expected'; "
          bad[$k]=$((${bad[$k]:-0} + 1))
        fi
        times[$k]+="$seconds "
        ((kib > ${rss[$k]:-0})) && rss[$k]=$kib
      done
    done
    if [[ $n == "${sizes[0]}" ]]; then
      say "scaling.sh: verifying $file"
      verified=$("$verify" "$file")
      if [[ $verified != "$expected" ]]; then
        mismatch+="verify_msf printed '$verified', mstweight's first 1-CPU run '$expected'; "
        bad[1]=$((${bad[1]:-0} + 1))
      fi
    fi
    ((n <= keep_max)) || rm -f "$file" "$file.options"
    if [[ -n $mismatch ]]; then
      say "scaling.sh: MISMATCH on $shape $n: $mismatch"
      status=1
    fi
    one=$(tr ' ' '\n' <<<"${times[1]}" | awk NF | median)
    for k in "${cpus[@]}"; do
      wall=$(tr ' ' '\n' <<<"${times[$k]}" | awk NF | median)
      check=ok
      [[ -z ${bad[$k]:-} ]] || check="MISMATCH (${bad[$k]} runs)"
      row=$(awk -v s="$shape" -v r="$records" -v k="$k" -v w="$wall" -v one="$one" -v kib="${rss[$k]}" \
        -v rounds="$rounds" -v csv="$csv" -v check="$check" 'BEGIN {
          up = w > 0 ? one / w : 0; b = kib * 1024 / r
          printf "%s,%d,%d,%.2f,%.3f,%d,%.1f,%d,%s\n", s, r, k, w, up, kib, b, rounds, check >> csv
          printf "| %s | %d | %d | %.2f | %.2fx | %.0f | %.1f | %s |", s, r, k, w, up, kib / 1024, b, check
        }')
      rows+=("$row")
    done
    say "scaling.sh: $shape $n: total $expected, median $one s on one CPU"
    unset times rss bad
  done
done

echo "| shape | records | CPUs | median wall s | speed-up | peak RSS MiB | bytes per record | total |"
echo "|---|---:|---:|---:|---:|---:|---:|---|"
printf '%s\n' "${rows[@]}"
echo
echo "mstweight: $measured; nproc $(nproc); median of $rounds interleaved rounds, whole process"
echo "(GNU time %e and %M, 10 ms resolution); CPUs by taskset: the first K of ${allowed[*]:0:1}-${allowed[*]: -1}."
echo "Load average before: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg). CSV: $csv"
plot
exit "$status"
