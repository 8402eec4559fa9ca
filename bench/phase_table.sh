#!/usr/bin/env bash
# Where a run's wall time goes on 1, 2, 4, 8 and all CPUs: runs a build that
# keeps phase laps (`cmake --preset laps && cmake --build --preset laps`) on
# each input under `taskset` on the first K CPUs this script may use, ROUNDS
# times (the CPU counts in turn, their order reversed every other round), and
# prints a Markdown table of each phase's median seconds for every input and
# CPU count, with the median whole-process time. An input `|FILE` is FILE fed
# through a pipe (`cat FILE | mstweight /dev/stdin`). Exits 1 if the runs of
# an input print different lines.
#
#   bench/phase_table.sh BINARY ROUNDS CPUS INPUT...
#
# CPUS is a comma-separated list of CPU counts, e.g. 1,2,4,8,15.
# To see what limits a phase, profile the same run by clock:
#   perf record -F 2000 -g -- BINARY FILE; perf report --sort symbol
set -euo pipefail

usage() {
  echo "usage: $0 BINARY ROUNDS CPUS INPUT..." >&2
  exit 2
}
[ $# -ge 4 ] || usage
binary=$(realpath "$1")
rounds=$2
IFS=, read -r -a counts <<<"$3"
shift 3
[ -x "$binary" ] || usage
mapfile -t allowed < <(taskset -cp $$ | sed 's/.*: //' | tr ',' '\n' |
  awk -F- '{ if (NF == 2) for (c = $1; c <= $2; c++) print c; else print $1 }')

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

run() {  # run INPUT K ROUND: one run's laps and total time into $out
  local input=$1 k=$2 round=$3 cpus key
  cpus=$(IFS=,; echo "${allowed[*]:0:k}")
  key=$(echo "$input" | tr '/|' '__')
  local start end
  start=$(date +%s%N)
  if [[ $input == \|* ]]; then
    # shellcheck disable=SC2002 # the pipe is the point
    cat "${input#|}" | taskset -c "$cpus" "$binary" /dev/stdin >"$out/line" 2>"$out/laps"
  else
    taskset -c "$cpus" "$binary" "$input" >"$out/line" 2>"$out/laps"
  fi
  end=$(date +%s%N)
  echo "total $(((end - start) / 1000))e-6" >>"$out/laps"
  sed "s|^|$k |" "$out/laps" >>"$out/$key.phases"
  cat "$out/line" >>"$out/$key.lines"
}

for ((round = 0; round < rounds; round++)); do
  order=("${counts[@]}")
  if ((round % 2 == 1)); then mapfile -t order < <(printf '%s\n' "${counts[@]}" | tac); fi
  for input in "$@"; do
    for k in "${order[@]}"; do run "$input" "$k" "$round"; done
  done
done

status=0
for input in "$@"; do
  key=$(echo "$input" | tr '/|' '__')
  if [ "$(sort -u "$out/$key.lines" | wc -l)" -ne 1 ]; then
    echo "$input: the runs printed different lines" >&2
    status=1
  fi
  echo
  echo "### ${input/#|/cat } ($(head -n 1 "$out/$key.lines"))"
  echo
  # Phases in the order of their first lap; medians over the rounds.
  awk -v counts="${counts[*]}" '
    { k = $1; phase = $2; for (f = 3; f < NF; f++) phase = phase " " $f
      if (!(phase in seen)) { seen[phase] = 1; order[++n] = phase }
      v[k, phase, ++c[k, phase]] = $NF + 0 }
    function median(k, phase,   m, i, j, t, a) {
      m = c[k, phase]; if (m == 0) return "";
      for (i = 1; i <= m; i++) a[i] = v[k, phase, i];
      for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      return sprintf("%.3f", m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2)
    }
    END {
      split(counts, ks, " "); header = "| phase |"; rule = "|---|";
      for (i = 1; i in ks; i++) { header = header " " ks[i] " CPU |"; rule = rule "---:|" }
      print header; print rule;
      for (p = 1; p <= n; p++) {
        line = "| " order[p] " |";
        for (i = 1; i in ks; i++) line = line " " median(ks[i], order[p]) " |";
        print line
      }
    }' "$out/$key.phases"
done
exit $status
