#!/usr/bin/env bash
# How mstweight's speed on graph shapes that stress one part of it compares
# with the uniform graph of the same size. It generates (bench/generate_edge_list)
# the uniform graph and each shape at 10M base records into DIR, then runs the
# tool on all the CPUs this script may use and on one (taskset -c of the first)
# ROUNDS times, interleaved: every graph once a round, all CPUs then one CPU,
# the other way round in the next round, so that a shared machine's drift
# falls on all alike. It prints a Markdown table of median wall times, the
# speed-up of all CPUs over one, and each graph's all-CPU time over the uniform
# graph's; exits 1 if a run prints a line other than the independent
# verifier's (bench/verify_msf.cpp) for that graph.
#
#   bench/shapes.sh BINARY DIR [ROUNDS]
#
# ROUNDS defaults to 3. BINARY is copied away first, so a rebuild while this
# runs changes nothing. The generator and the verifier come from the bench
# preset (built here). A graph already in DIR is reused while its options and
# the generator are unchanged, and its verified total (FILE.total) while the
# graph is; graphs over VERIFY_MAX_BYTES (default 4000000000) are not verified
# but checked only for the same line on every run. DIR needs about 3 GB.
#
# Graphs (--seed 7, 1% restated pairs and 0.1% self-loops, default weights
# -10^6..10^6, unless said):
#   uniform           --records 10000000 --vertices 2000000 (as bench/scaling.sh)
#   star, path        one hub and 10M leaves; 10M + 1 vertices in a line
#   path-descending   the path, vertex i to i + 1 weighing 10M - i
#   equal-weights     the uniform graph's pairs, every weight 1
#   dense             uniform over 4473 vertices: 63% of all pairs stated, 37%
#                     of the records restate one
#   prefixed-names    the uniform graph, 50-byte names whose first 44 bytes
#                     are the same for every name
#   one-pair          one pair stated 10M times, each with its own weight (no
#                     restatements or self-loops on top)
#   uniform-tokens    the uniform file with every token on a line of its own
#   uniform-one-line  the uniform file on a single line
set -euo pipefail

usage() {
  echo "usage: $0 BINARY DIR [ROUNDS]" >&2
  exit 2
}
if [ $# -lt 2 ] || [ $# -gt 3 ]; then usage; fi
binary=$(realpath "$1")
data=$(realpath -m "$2")
rounds=${3:-3}
[[ -x $binary ]] || usage
[[ $rounds =~ ^[1-9][0-9]*$ ]] || usage
verify_max=${VERIFY_MAX_BYTES:-4000000000}
say() { printf '%s\n' "$*" >&2; }
cd "$(dirname "$0")/.."

for tool in awk cmake taskset tr; do
  command -v "$tool" >/dev/null || { say "shapes.sh: needs $tool"; exit 2; }
done
cmake --preset bench >/dev/null
cmake --build --preset bench --target generate_edge_list verify_msf >/dev/null
generate=$PWD/build/bench/bench/generate_edge_list
verify=$PWD/build/bench/bench/verify_msf

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$binary" "$tmp/mstweight"
tool=$tmp/mstweight
all=$(taskset -cp $$ | sed 's/.*: //')
one=$(awk -F'[,-]' '{ print $1 }' <<<"$all")

common="--records 10000000 --dup-frac 0.01 --self-frac 0.001 --seed 7"
uniform="$common --vertices 2000000"
names=(uniform star path path-descending equal-weights dense prefixed-names one-pair)
declare -A options=(
  [uniform]="$uniform"
  [star]="--shape star $common"
  [path]="--shape path $common"
  [path-descending]="--shape path --weights descending $common"
  [equal-weights]="$uniform --weights equal"
  [dense]="$common --vertices 4473"
  [prefixed-names]="$uniform --names prefixed --name-len 50"
  [one-pair]="--shape repeats --pairs 1 --records 10000000 --seed 7"
)

mkdir -p "$data"
for name in "${names[@]}"; do
  file=$data/$name.txt
  if [[ ! -s $file || $generate -nt $file || $(cat "$file.options" 2>/dev/null) != "${options[$name]}" ]]; then
    say "shapes.sh: generating $file"
    # shellcheck disable=SC2086  # the options are words
    "$generate" ${options[$name]} -o "$file.part"
    mv "$file.part" "$file"
    echo "${options[$name]}" >"$file.options"
  fi
done
# The two layouts hold the uniform graph's records, so its total is theirs.
for name in uniform-tokens uniform-one-line; do
  file=$data/$name.txt
  if [[ ! -s $file || $data/uniform.txt -nt $file ]]; then
    say "shapes.sh: writing $file"
    if [[ $name == uniform-tokens ]]; then tr ' ' '\n'; else tr '\n' ' '; fi <"$data/uniform.txt" >"$file.part"
    mv "$file.part" "$file"
  fi
  names+=("$name")
done

# The line each graph's runs must print: the verifier's where the graph is
# small enough, else the first run's.
declare -A expected=()
for name in "${names[@]}"; do
  file=$data/$name.txt
  [[ $name != uniform-* ]] || file=$data/uniform.txt
  if [[ -s $file.total && ! $file -nt $file.total ]]; then
    expected[$name]=$(cat "$file.total")
  elif (($(stat -c %s "$file") <= verify_max)); then
    say "shapes.sh: verifying $file"
    "$verify" "$file" >"$file.total.part"
    mv "$file.total.part" "$file.total"
    expected[$name]=$(cat "$file.total")
  fi
done

# Runs the tool on graph $1 on the CPUs $2: appends the seconds to the
# graph's list for $3 (all or one) and checks the line printed.
status=0
declare -A times=() bad=()
timed() {
  local start end got where="one CPU"
  [[ $3 == one ]] || where="all CPUs"
  start=$EPOCHREALTIME
  got=$(taskset -c "$2" "$tool" "$data/$1.txt" 2>&1) || got="$got (exit status $?)"
  end=$EPOCHREALTIME
  times[$1 $3]+="$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f", e - s }') "
  [[ -n ${expected[$1]:-} ]] || expected[$1]=$got
  if [[ $got != "${expected[$1]}" ]]; then
    say "shapes.sh: MISMATCH on $1, $where: printed '$got', expected '${expected[$1]}'"
    bad[$1]=1
    status=1
  fi
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for ((round = 0; round < rounds; round++)); do
  say "shapes.sh: round $((round + 1)) of $rounds"
  for name in "${names[@]}"; do
    if ((round % 2 == 0)); then
      timed "$name" "$all" all
      timed "$name" "$one" one
    else
      timed "$name" "$one" one
      timed "$name" "$all" all
    fi
  done
done

median() { tr ' ' '\n' | awk NF | sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
base=$(median <<<"${times[uniform all]}")
echo "| graph | all CPUs s | one CPU s | speed-up | all CPUs / uniform | total |"
echo "|---|---:|---:|---:|---:|---|"
for name in "${names[@]}"; do
  wall=$(median <<<"${times[$name all]}")
  single=$(median <<<"${times[$name one]}")
  check=${expected[$name]}
  [[ -z ${bad[$name]:-} ]] || check="MISMATCH (expected $check)"
  awk -v n="$name" -v w="$wall" -v s="$single" -v b="$base" -v c="$check" \
    'BEGIN { printf "| %s | %.3f | %.3f | %.2fx | %.2f | %s |\n", n, w, s, s / w, w / b, c }'
done
echo
echo "nproc $(nproc); all CPUs: taskset -c $all, one CPU: taskset -c $one; median of $rounds"
echo "interleaved rounds, whole process (shell clock). Load average before: $load_before;"
echo "after: $(cut -d' ' -f1-3 /proc/loadavg). Graphs in $data."
exit "$status"
