#!/usr/bin/env bash
# Times mstweight beside the peer programs on the benchmark datasets and
# prints one table of medians, ratios and peak memory, in Markdown.
#
#   bench/compare_peers.sh BINARY [DATASET...]    default: m200k grid1m l1m long5m
#
# The peers and datasets are those of the shared benchmark kit: run its
# compare.sh once to build them under $BENCH_OUT (default /tmp/mstweight-bench).
set -euo pipefail
ours=$(realpath "$1")
shift
sets=${*:-m200k grid1m l1m long5m}
out=${BENCH_OUT:-/tmp/mstweight-bench}
runs=${RUNS:-5}
peers=${PEERS:-floor_parse lemon_kruskal bgl_prim igraph_core}

printf '| dataset | records | mstweight | floor_parse | fastest peer | peer / ours | ours / floor | RSS ours | RSS leanest peer |\n'
printf '|---|---:|---:|---:|---|---:|---:|---:|---:|\n'
for s in $sets; do
  file="$out/data/$s.txt"
  cmds=("$ours $file")
  for p in $peers; do cmds+=("$out/bin/$p $file"); done
  hyperfine -N -w 1 -r "$runs" --export-json "$out/$s.json" "${cmds[@]}" >/dev/null 2>&1
  rss() { { /usr/bin/time -f %M $1 "$file" >/dev/null; } 2>&1 | tail -n 1; }
  declare -A mem=()
  mem[ours]=$(rss "$ours")
  for p in $peers; do mem[$p]=$(rss "$out/bin/$p"); done
  python3 - "$out/$s.json" "$s" "$(wc -l < "$file")" "${mem[ours]}" \
    "$(for p in $peers; do printf '%s=%s ' "$p" "${mem[$p]}"; done)" <<'PY'
import json, statistics, sys
results = json.load(open(sys.argv[1]))["results"]
name, records, ours_kb = sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
peer_kb = dict(item.split("=") for item in sys.argv[5].split())
med = {r["command"].split()[0].rsplit("/", 1)[-1]: statistics.median(r["times"]) for r in results}
ours = med.pop(next(k for k in med if k not in peer_kb))
floor = med.pop("floor_parse")
fastest = min(med, key=med.get)
leanest = min((k for k in peer_kb if not k.startswith("floor")), key=lambda k: int(peer_kb[k]))
print(f"| {name} | {records / 1e6:.1f}M | {ours:.3f} s | {floor:.3f} s | {fastest} {med[fastest]:.2f} s "
      f"| {med[fastest] / ours:.1f}x | {ours / floor:.1f}x | {ours_kb // 1024} MiB "
      f"| {leanest} {int(peer_kb[leanest]) // 1024} MiB |")
PY
done
