#!/usr/bin/env bash
# Times mstweight beside PBBS's parallel filter-Kruskal program, both on all
# the CPUs this script may use, and prints a Markdown table: median whole-
# process wall time of each, PBBS's own split of its time into reading and the
# forest, the ratio, and peak RSS.
#
#   bench/compare_pbbs.sh PFK_BINARY GRAPH...
#
# PFK_BINARY is PBBS's minimum-spanning-forest benchmark parallelFilterKruskal,
# built as docs/performance.md says ("Building PBBS's pfk"). GRAPH is one or
# more edge lists of ours (bench/generate_edge_list writes them; the report
# uses the 50M-record uniform and R-MAT graphs). PBBS reads integer ids, so
# each graph is converted first by bench/to_pbbs_edges.cpp into GRAPH.we
# beside it, PBBS's WeightedEdgeArray text (kept, and converted again only
# when the graph or the converter is newer): names to ids, the last record of
# each pair, no self-loops and no pairs of weight 2147483647, so the forest
# weight is the same, but PBBS has less to do than we do (no names, no
# repeated pairs); the conversion is in no timing.
#
# Checks, before any timing: mstweight's total on GRAPH equals the sum, in 64
# bits, of the weights of the edges that `pfk -o` chose on GRAPH.we (counted by
# `to_pbbs_edges --sum-chosen`, which also checks that they form a spanning
# forest); then every timed run of mstweight prints the same total. A
# difference is a MISMATCH in the table and on standard error, and exit status 1.
#
# Timing: ROUNDS rounds (default 5) after one warm-up round; each round runs
# both programs, the order swapped every other round; pfk with
# PARLAY_NUM_THREADS set to the CPU count. Wall time and peak RSS from GNU
# time (%e %M, 10 ms resolution).
#
# Environment: ROUNDS=N; MSTWEIGHT=PATH times that binary (default
# build/release/mstweight, built if missing; copied away first). pfk needs
# libjemalloc2 (installed when run as root).
set -euo pipefail
say() { printf '%s\n' "$*" >&2; }
fail() { say "compare_pbbs.sh: $*"; exit 2; }
usage="usage: bench/compare_pbbs.sh PFK_BINARY GRAPH...
  PFK_BINARY  PBBS's parallelFilterKruskal program (see docs/performance.md)
  GRAPH       one or more edge lists of ours, e.g. from bench/generate_edge_list"
(($# >= 2)) || fail "$usage"
pfk=$(realpath -m "$1")
shift
graphs=()
for g in "$@"; do graphs+=("$(realpath -m "$g")"); done
[ -z "${MSTWEIGHT:-}" ] || MSTWEIGHT=$(realpath "$MSTWEIGHT")
cd "$(dirname "$0")/.."
rounds=${ROUNDS:-5}
[[ $rounds =~ ^[1-9][0-9]*$ ]] || fail "ROUNDS wants a positive integer"
[[ -x $pfk ]] || fail "no executable $pfk"
for g in "${graphs[@]}"; do [[ -r $g ]] || fail "cannot read $g"; done

# Tools.
if command -v dpkg >/dev/null; then
  missing=()
  for p in time libjemalloc2; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
  if ((${#missing[@]})) && [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null; then
    say "compare_pbbs.sh: installing ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
fi
/usr/bin/time -f %M true >/dev/null 2>&1 || fail "needs GNU time as /usr/bin/time (Debian: apt-get install time)"

cmake --preset bench >/dev/null
cmake --build --preset bench --target to_pbbs_edges >/dev/null
convert=build/bench/bench/to_pbbs_edges
ours=${MSTWEIGHT:-build/release/mstweight}
if [[ ! -x $ours && -z ${MSTWEIGHT:-} ]]; then
  cmake --preset release >/dev/null && cmake --build --preset release --target mstweight >/dev/null
fi
[[ -x $ours ]] || fail "no executable $ours"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$ours" "$tmp/mstweight"
commit=$(git log -1 --format=%h 2>/dev/null || echo unknown)
if [[ -n ${MSTWEIGHT:-} ]]; then
  measured="$ours (work tree at $commit)"
elif [[ -n $(git status --porcelain --untracked-files=no -- . ':!bench' ':!docs' 2>/dev/null) ]]; then
  measured="$ours at $commit, with changes outside bench/ and docs/"
else
  measured="$ours at $commit"
fi
threads=$(nproc)

median() { sort -g | awk 'NF { v[++n] = $1 } END { print n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }'; }

# run NAME ARGS...: runs a program under GNU time; appends "seconds kib" to
# $tmp/NAME.times and leaves its standard output in $tmp/NAME.out.
run() {
  local name=$1
  shift
  /usr/bin/time -f '%e %M' -o "$tmp/time" "$@" >"$tmp/$name.out" 2>"$tmp/$name.err" ||
    { cat "$tmp/$name.err" >&2; fail "$name failed: $*"; }
  tail -n 1 "$tmp/time" >>"$tmp/$name.times"
}

failed=0
rows=()
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for g in "${graphs[@]}"; do
  we=${g%.txt}.we
  if [[ ! -s $we || $g -nt $we || $convert -nt $we ]]; then
    say "compare_pbbs.sh: converting $g to $we"
    "$convert" "$g" "$we.part" 2>"$tmp/convert.err" || { cat "$tmp/convert.err" >&2; exit 1; }
    cat "$tmp/convert.err" >&2
    grep -q 'not exact' "$tmp/convert.err" && say "compare_pbbs.sh: PBBS may choose another forest on $g"
    mv "$we.part" "$we"
  fi
  want=$("$tmp/mstweight" "$g")
  PARLAY_NUM_THREADS=$threads "$pfk" -o "$tmp/chosen" "$we" >/dev/null
  theirs=$("$convert" --sum-chosen "$we" "$tmp/chosen") || { failed=1; theirs="not a spanning forest"; }
  rm -f "$tmp/chosen"
  if [[ $theirs != "$want" ]]; then
    say "compare_pbbs.sh: MISMATCH on $g: mstweight prints $want, pfk's forest weighs $theirs"
    failed=1
    rows+=("| $(basename "$g") | | | | | | | MISMATCH: mstweight $want, pfk $theirs |")
    continue
  fi
  say "compare_pbbs.sh: $(basename "$g"): both $want; timing $rounds rounds"
  rm -f "$tmp"/*.times "$tmp/pfk.split"
  bad=0
  for ((r = 0; r <= rounds; ++r)); do  # round 0 is the warm-up
    for who in $( ((r % 2)) && echo "pfk mstweight" || echo "mstweight pfk"); do
      if [[ $who == mstweight ]]; then
        run mstweight "$tmp/mstweight" "$g"
        got=$(cat "$tmp/mstweight.out")
        if [[ $got != "$want" ]]; then
          say "compare_pbbs.sh: MISMATCH on $g: a timed run printed $got, not $want"
          failed=1
          bad=$((bad + 1))
        fi
      else
        PARLAY_NUM_THREADS=$threads run pfk "$pfk" "$we"
        awk '/^read:/ { r = $2 } /^Parlay time:/ { t = $3 } END { print r, t }' "$tmp/pfk.out" >>"$tmp/pfk.split"
      fi
    done
    if ((r == 0)); then rm -f "$tmp"/*.times "$tmp/pfk.split"; fi
  done
  ours_s=$(awk '{ print $1 }' "$tmp/mstweight.times" | median)
  pfk_s=$(awk '{ print $1 }' "$tmp/pfk.times" | median)
  pfk_read=$(awk '{ print $1 }' "$tmp/pfk.split" | median)
  pfk_msf=$(awk '{ print $2 }' "$tmp/pfk.split" | median)
  ours_kib=$(awk '$2 > m { m = $2 } END { print m }' "$tmp/mstweight.times")
  pfk_kib=$(awk '$2 > m { m = $2 } END { print m }' "$tmp/pfk.times")
  records=$(wc -l <"$g")
  check="same, $want"
  ((bad == 0)) || check="MISMATCH in $bad of $((rounds + 1)) mstweight runs"
  rows+=("$(awk -v g="$(basename "$g")" -v n="$records" -v a="$ours_s" -v b="$pfk_s" -v rd="$pfk_read" \
    -v msf="$pfk_msf" -v ka="$ours_kib" -v kb="$pfk_kib" -v check="$check" 'BEGIN {
      printf "| %s | %.1fM | %.2f | %.2f (%.2f + %.2f) | %.2f | %.0f | %.0f | %s |", g, n / 1e6, a, b, rd, msf, a / b, ka / 1024, kb / 1024, check
    }')")
done

echo "| graph | records | mstweight s | pfk s (read + MSF) | mstweight / pfk | peak RSS mstweight MiB | peak RSS pfk MiB | totals |"
echo "|---|---:|---:|---:|---:|---:|---:|---|"
printf '%s\n' "${rows[@]}"
echo
echo "Both on all $threads CPUs (nproc $(nproc); pfk with PARLAY_NUM_THREADS=$threads); median of $rounds"
echo "interleaved rounds after a warm-up, whole process (GNU time). pfk's read and MSF are its own"
echo "timers, medians. mstweight: $measured; pfk: $pfk."
echo "Load average before: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$failed"
