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
# The PostgreSQL server is Debian's postgresql with its pgRouting package,
# installed here when missing (apt-get, as root). It runs as the postgres
# user from a temporary directory, listens on a Unix socket in that
# directory only (no TCP), and is stopped and removed at the end. Not run by
# CI. Costs are the search costs of the practical network ("service"); a
# place is a vertex of its own joined to its access nodes at twice their
# offset, as the program's search counts them.
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
records=${2:-100000}
origins=${3:-3000}
drive=$build/drive
program=$drive/wayline/wayline
bench=$build/bench/bench_job
[[ -x $program && -x $bench ]] || { echo "build $build first (with benchmarks)" >&2; exit 1; }

pg_version=15
pg_bin=/usr/lib/postgresql/$pg_version/bin
if [[ ! -x $pg_bin/postgres ]] || ! ls /usr/share/postgresql/$pg_version/extension/pgrouting.control >/dev/null 2>&1; then
  echo "installing postgresql-$pg_version and its pgRouting package" >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
    "postgresql-$pg_version" "postgresql-$pg_version-pgrouting" >/dev/null
fi
command -v python3 >/dev/null || { echo "python3 is needed" >&2; exit 1; }

work=$(mktemp -d /tmp/wayline_pgrouting_XXXXXX)
chmod 755 "$work"
as_postgres() { if [[ $(id -u) == 0 ]]; then runuser -u postgres -- "$@"; else "$@"; fi; }
stop_server() {
  if [[ -f $work/data/postmaster.pid ]]; then
    as_postgres "$pg_bin/pg_ctl" -D "$work/data" -m fast -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap stop_server EXIT

# 1. wayline and the textbook Dijkstra, and the job file they route.
mkdir -p "$work/jobs"
job=j${records}_${origins}_random
echo "timing wayline and the textbook Dijkstra on $records records from $origins origins" >&2
WAYLINE_JOB_DIR=$work/jobs "$bench" \
  --benchmark_filter="^BM_Job/$records/$origins/1/|^BM_TextbookJobSorted/$records/$origins/" \
  --benchmark_format=json >"$work/bench.json"

# 2. The network and the pairs as tables.
python3 - "$drive/wayline" "$work/jobs/$job.in" "$work" <<'EOF'
import struct, sys
wayline, job, out = sys.argv[1:]
def words(name):
    data = open(f"{wayline}/{name}", "rb").read()
    return struct.unpack(f"<{len(data) // 2}H", data)
first_link, link_node, link_edge = words("service.nds"), words("service.lks"), words("service.inx")
cost = words("service.cst")
n = len(first_link) - 1
seen = set()
with open(f"{out}/edges.csv", "w") as edges:
    for u in range(n):
        for e in range(first_link[u], first_link[u + 1]):
            k = link_edge[e]
            if k in seen:
                continue
            seen.add(k)
            edges.write(f"{k},{u + 1},{link_node[e] + 1},{cost[k]},{cost[k]}\n")
    # A place p is vertex n + p, joined to its access nodes.
    access = open(f"{wayline}/geocode.czn", "rb").read()
    next_id = len(cost)
    for p in range(len(access) // 12):
        pairs = struct.unpack_from("<6H", access, 12 * p)
        for i in range(3):
            node, offset = pairs[2 * i], pairs[2 * i + 1]
            if node:
                edges.write(f"{next_id},{n + p + 1},{node},{2 * offset},{2 * offset}\n")
                next_id += 1
zips = words("geocode.zip")
with open(job) as records, open(f"{out}/pairs.csv", "w") as pairs:
    for line in records:
        a, b = line.split()
        pairs.write(f"{n + zips[int(a)]},{n + zips[int(b)]}\n")
EOF

# 3. A private server on a Unix socket only.
chown -R postgres "$work" 2>/dev/null || true
as_postgres "$pg_bin/initdb" -D "$work/data" -U wayline -A trust >/dev/null
as_postgres "$pg_bin/pg_ctl" -D "$work/data" -w -l "$work/server.log" \
  -o "-c listen_addresses='' -c unix_socket_directories='$work' -c fsync=off" start >/dev/null
psql() { as_postgres /usr/bin/psql -h "$work" -U wayline -d postgres -X -q -v ON_ERROR_STOP=1 "$@"; }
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
