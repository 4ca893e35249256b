# Shared by the pgRouting comparisons (sourced, not run): a private
# PostgreSQL with pgRouting on a Unix socket in a temporary directory, and
# the installed network as an edge table.
#
# The server is Debian's postgresql with its pgRouting package, installed
# here when missing (apt-get, as root). It runs as the postgres user, listens
# on a Unix socket in its directory only (no TCP), and is stopped and removed
# when the sourcing script ends. A place is a vertex of its own (the node
# count + its number) joined to its access nodes at twice their offset, as
# the program's search counts them.

pg_version=15
pg_bin=/usr/lib/postgresql/$pg_version/bin
if [[ ! -x $pg_bin/postgres ]] || ! ls /usr/share/postgresql/$pg_version/extension/pgrouting.control >/dev/null 2>&1; then
  echo "installing postgresql-$pg_version and its pgRouting package" >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
    "postgresql-$pg_version" "postgresql-$pg_version-pgrouting" >/dev/null
fi
command -v python3 >/dev/null || { echo "python3 is needed" >&2; exit 1; }

pg_work=$(mktemp -d /tmp/wayline_pgrouting_XXXXXX)
chmod 755 "$pg_work"
as_postgres() { if [[ $(id -u) == 0 ]]; then runuser -u postgres -- "$@"; else "$@"; fi; }
pg_stop() {
  if [[ -f $pg_work/data/postmaster.pid ]]; then
    as_postgres "$pg_bin/pg_ctl" -D "$pg_work/data" -m fast -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$pg_work"
}
trap pg_stop EXIT

# pg_export_network WAYLINE_DIR NETWORK CSV: the edges of network NETWORK
# ("service" or "shortest") of the installed tree as id,source,target,cost,
# reverse_cost, the places' access edges after them.
pg_export_network() {
  python3 - "$1" "$2" "$3" <<'EOF'
import struct, sys
wayline, name, out = sys.argv[1:]
def words(file):
    data = open(f"{wayline}/{file}", "rb").read()
    return struct.unpack(f"<{len(data) // 2}H", data)
first_link, link_node, link_edge = words(f"{name}.nds"), words(f"{name}.lks"), words(f"{name}.inx")
cost = words(f"{name}.cst")
n = len(first_link) - 1
seen = set()
with open(out, "w") as edges:
    for u in range(n):
        for e in range(first_link[u], first_link[u + 1]):
            k = link_edge[e]
            if k in seen:
                continue
            seen.add(k)
            edges.write(f"{k},{u + 1},{link_node[e] + 1},{cost[k]},{cost[k]}\n")
    access = open(f"{wayline}/geocode.czn", "rb").read()
    next_id = len(cost)
    for p in range(len(access) // 12):
        pairs = struct.unpack_from("<6H", access, 12 * p)
        for i in range(3):
            node, offset = pairs[2 * i], pairs[2 * i + 1]
            if node:
                edges.write(f"{next_id},{n + p + 1},{node},{2 * offset},{2 * offset}\n")
                next_id += 1
EOF
}

# pg_node_count WAYLINE_DIR: the node count, where the place vertices begin
# (place p, counted from 1, is vertex count + p).
pg_node_count() {
  python3 -c 'import os, sys; print(os.path.getsize(sys.argv[1] + "/service.nds") // 2 - 1)' "$1"
}

# pg_start: initialises and starts the server; psql then runs SQL on it.
pg_start() {
  chown -R postgres "$pg_work" 2>/dev/null || true
  as_postgres "$pg_bin/initdb" -D "$pg_work/data" -U wayline -A trust >/dev/null
  as_postgres "$pg_bin/pg_ctl" -D "$pg_work/data" -w -l "$pg_work/server.log" \
    -o "-c listen_addresses='' -c unix_socket_directories='$pg_work' -c fsync=off" \
    start >/dev/null
}
psql() { as_postgres /usr/bin/psql -h "$pg_work" -U wayline -d postgres -X -q -v ON_ERROR_STOP=1 "$@"; }
