#!/usr/bin/env bash
# Times one batch job three ways in one run, on the same network and pairs:
#   wayline      the installed program, whole process ("wayline p JOB")
#   textbook     the binary-heap Dijkstra of tests/, one search per origin
#                over the same records sorted by origin (bench_job)
#   pgRouting    pgr_dijkstraCost over the same network and pairs, in a
#                private PostgreSQL
# and prints their times and their ratios to wayline's.
#
#   bench/peers/pgrouting.sh [BUILD_DIR] [RECORDS] [ORIGINS]
#
# BUILD_DIR defaults to build/ (it needs bench/bench_job and the installed
# data set), RECORDS and ORIGINS to 100000 and 3000 (records in random order).
# The private PostgreSQL server: bench/peers/pg_server.sh. Not run by CI.
# Costs are the search costs of the practical network ("service").
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
records=${2:-100000}
origins=${3:-3000}
drive=$build/drive
program=$drive/wayline/wayline
bench=$build/bench/bench_job
[[ -x $program && -x $bench ]] || { echo "build $build first (with benchmarks)" >&2; exit 1; }
source "$here/bench/peers/pg_server.sh"
work=$pg_work

# 1. wayline and the textbook Dijkstra, and the job file they route.
mkdir -p "$work/jobs"
job=j${records}_${origins}_random
echo "timing wayline and the textbook Dijkstra on $records records from $origins origins" >&2
WAYLINE_JOB_DIR=$work/jobs "$bench" \
  --benchmark_filter="^BM_Job/$records/$origins/1/|^BM_TextbookJobSorted/$records/$origins/" \
  --benchmark_format=json >"$work/bench.json"

# 2. The network and the pairs as tables.
pg_export_network "$drive/wayline" service "$work/edges.csv"
python3 - "$drive/wayline" "$work/jobs/$job.in" "$work" "$(pg_node_count "$drive/wayline")" <<'EOF'
import struct, sys
wayline, job, out, n = sys.argv[1:]
n = int(n)
data = open(f"{wayline}/geocode.zip", "rb").read()
zips = struct.unpack(f"<{len(data) // 2}H", data)
with open(job) as records, open(f"{out}/pairs.csv", "w") as pairs:
    for line in records:
        a, b = line.split()
        pairs.write(f"{n + zips[int(a)]},{n + zips[int(b)]}\n")
EOF

# 3. A private server on a Unix socket only.
pg_start
psql <<EOF
CREATE EXTENSION pgrouting CASCADE;
CREATE TABLE edges (id bigint, source bigint, target bigint, cost float8, reverse_cost float8);
CREATE TABLE pairs (source bigint, target bigint);
\copy edges FROM '$work/edges.csv' CSV
\copy pairs FROM '$work/pairs.csv' CSV
ANALYZE;
EOF

echo "timing pgRouting" >&2
start=$(date +%s.%N)
psql -t -A -c "SELECT count(*), sum(agg_cost) FROM pgr_dijkstraCost(
  'SELECT id, source, target, cost, reverse_cost FROM edges',
  'SELECT DISTINCT source, target FROM pairs WHERE source <> target', true)" >"$work/pg.txt"
end=$(date +%s.%N)

# 4. The table.
python3 - "$work/bench.json" "$start" "$end" "$records" "$origins" "$(cat "$work/pg.txt")" <<'EOF'
import json, sys
bench, start, end, records, origins, pg = sys.argv[1:]
times = {}
for b in json.load(open(bench))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        unit = {"ms": 1e-3, "us": 1e-6, "ns": 1e-9, "s": 1}[b["time_unit"]]
        key = "wayline" if b["name"].startswith("BM_Job") else "textbook"
        times[key] = b["real_time"] * unit
times["pgRouting"] = float(end) - float(start)
print(f"{records} records from {origins} origins, random order (textbook: sorted by origin)")
print(f"pgRouting routes and sums: {pg}")
print("| | time | ratio to wayline |")
print("|---|---|---|")
for key in ("wayline", "textbook", "pgRouting"):
    print(f"| {key} | {times[key]:.2f} s | {times[key] / times['wayline']:.1f}x |")
EOF
