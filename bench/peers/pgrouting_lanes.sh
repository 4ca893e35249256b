#!/usr/bin/env bash
# pgRouting's time per query on the lanes of bench/serve_bench.sh: one
# pgr_dijkstraCost query per lane, from 1, 4 and 8 sessions at once (pgbench,
# each session sending its next query when the last is answered), with the
# queries per second and the p50/p99 latency, as serve_bench.sh gives them
# for the service. Not run by CI.
#
#   bench/peers/pgrouting_lanes.sh LANES [BUILD_DIR] [SECONDS]
#
# LANES has a lane a line: "ZIP ZIP practical|shortest". Each network is its
# own edge table (its search costs); each query picks a random lane, reads
# its two place vertices and its network from a table (an indexed lookup,
# part of the time), and asks pgr_dijkstraCost for the one pair: the edge
# query, the graph pgRouting builds from it and the search, as any
# pgRouting service pays per request. The server: bench/peers/pg_server.sh.
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
lanes=$(realpath "${1:?usage: pgrouting_lanes.sh LANES [BUILD_DIR] [SECONDS]}")
build=$(cd "${2:-$here/build}" && pwd)
seconds=${3:-10}
data=$build/drive/wayline
[[ -f $data/service.nds ]] || { echo "no installed data set in $build; build first" >&2; exit 1; }
source "$here/bench/peers/pg_server.sh"

pg_export_network "$data" service "$pg_work/practical.csv"
pg_export_network "$data" shortest "$pg_work/shortest.csv"
python3 - "$data" "$lanes" "$pg_work/lanes.csv" "$(pg_node_count "$data")" <<'EOF'
import struct, sys
data, lanes, out, n = sys.argv[1:]
n = int(n)
raw = open(f"{data}/geocode.zip", "rb").read()
zips = struct.unpack(f"<{len(raw) // 2}H", raw)
with open(lanes) as lines, open(out, "w") as table:
    for i, line in enumerate(lines, 1):
        a, b, kind = line.split()
        table.write(f"{i},{n + zips[int(a)]},{n + zips[int(b)]},{1 if kind == 'practical' else 2}\n")
EOF
count=$(wc -l <"$pg_work/lanes.csv")

pg_start
psql <<EOF
CREATE EXTENSION pgrouting CASCADE;
CREATE TABLE practical (id bigint, source bigint, target bigint, cost float8, reverse_cost float8);
CREATE TABLE shortest (LIKE practical);
CREATE TABLE lanes (id int PRIMARY KEY, source bigint, target bigint, network int);
\copy practical FROM '$pg_work/practical.csv' CSV
\copy shortest FROM '$pg_work/shortest.csv' CSV
\copy lanes FROM '$pg_work/lanes.csv' CSV
ANALYZE;
EOF

cat >"$pg_work/lane.sql" <<EOF
\set lane random(1, $count)
SELECT source, target, network FROM lanes WHERE id = :lane \gset
\if :network = 1
SELECT agg_cost FROM pgr_dijkstraCost('SELECT id, source, target, cost, reverse_cost FROM practical', :source::bigint, :target::bigint, true);
\else
SELECT agg_cost FROM pgr_dijkstraCost('SELECT id, source, target, cost, reverse_cost FROM shortest', :source::bigint, :target::bigint, true);
\endif
EOF
chown postgres "$pg_work/lane.sql" 2>/dev/null || true

printf '%-8s %10s %10s %10s\n' sessions "queries/s" "p50 ms" "p99 ms"
for clients in 1 4 8; do
  rm -f "$pg_work"/pgbench_log.*
  (cd "$pg_work" && as_postgres "$pg_bin/pgbench" -h "$pg_work" -U wayline -n -c "$clients" \
     -j "$clients" -T "$seconds" -f "$pg_work/lane.sql" --log --log-prefix="$pg_work/pgbench_log" \
     postgres >"$pg_work/pgbench.txt" 2>&1) || { cat "$pg_work/pgbench.txt" >&2; exit 1; }
  # Each logged transaction: client, number, latency in microseconds, ...
  cat "$pg_work"/pgbench_log.* | awk '{ print $3 }' | sort -n >"$pg_work/latency"
  python3 - "$pg_work/latency" "$seconds" "$clients" <<'EOF'
import sys
values = [int(v) for v in open(sys.argv[1])]
seconds, clients = float(sys.argv[2]), sys.argv[3]
def at(q):
    return values[min(len(values) - 1, int(q * len(values)))] / 1000
print(f"{clients:<8} {len(values) / seconds:10.1f} {at(0.50):10.2f} {at(0.99):10.2f}")
EOF
done
