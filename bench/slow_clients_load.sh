#!/usr/bin/env bash
# Load test of wayline-serve against slow clients: SLOW connections (default
# 2000) send a request head a byte a second and never finish it, opened
# again whenever the service cuts one off at its head deadline, while wrk
# runs CLIENTS (default 4) normal clients on random route lanes. Prints the
# normal clients' requests/s and latencies, the connections the service
# held, and whether their p99 stayed under 50 ms. Not a test: it measures.
#
#   bench/slow_clients_load.sh [BUILD_DIR] [SECONDS]
#   WAYLINE_LOAD_SLOW=2000 WAYLINE_LOAD_CLIENTS=4 bench/slow_clients_load.sh
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
seconds="${2:-20}"
slow_count="${WAYLINE_LOAD_SLOW:-2000}"
clients="${WAYLINE_LOAD_CLIENTS:-4}"
data="$build/drive/wayline"
serve="${WAYLINE_BENCH_SERVE:-$data/wayline-serve}"
[[ -x "$serve" ]] || { echo "slow_clients_load: no $serve; build first" >&2; exit 1; }
command -v wrk >/dev/null || { echo "slow_clients_load: wrk is missing: run scripts/setup" >&2; exit 1; }

work="$(mktemp -d)"
server=""
slow=""
cleanup() {
  [[ -n "$slow" ]] && { kill "$slow" 2>/dev/null || true; wait "$slow" 2>/dev/null || true; }
  [[ -n "$server" ]] && { kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT

fold -w22 "$data/geocode.alp" | cut -c1-5 > "$work/zips"
awk 'BEGIN { srand(29) } { z[NR] = $0 } END {
  for (i = 0; i < 2000; i++)
    printf "/v1/route?stops=%s,%s&type=%s\n", z[int(rand() * NR) + 1], z[int(rand() * NR) + 1],
           (i % 2 ? "shortest" : "practical")
}' "$work/zips" > "$work/lanes"
cat > "$work/lanes.lua" <<LUA
local lines = {}
for line in io.lines("$work/lanes") do lines[#lines + 1] = line end
local i = math.random(#lines)
request = function()
  i = i % #lines + 1
  return wrk.format("GET", lines[i])
end
LUA

"$serve" --listen 127.0.0.1:0 --data "$data" > "$work/serve.log" &
server=$!
for _ in $(seq 100); do grep -q listening "$work/serve.log" 2>/dev/null && break; sleep 0.1; done
port="$(grep -o '[0-9]*$' "$work/serve.log")"

python3 "$root/bench/slow_clients.py" "$port" "$slow_count" "$((seconds + 10))" > "$work/slow.txt" &
slow=$!
# Until the slow connections are all open.
open=0
for _ in $(seq 100); do
  open="$(curl -s "http://127.0.0.1:$port/metrics" | awk '$1 == "wayline_connections_open" { print $2 }')"
  [[ "${open:-0}" -ge "$slow_count" ]] && break
  sleep 0.1
done
wrk -t"$clients" -c"$clients" -d"${seconds}s" --latency -s "$work/lanes.lua" \
    "http://127.0.0.1:$port" > "$work/wrk.txt"
during="$(curl -s "http://127.0.0.1:$port/metrics" | awk '$1 == "wayline_connections_open" { print $2 }')"
wait "$slow"; slow=""
peak="$(awk '/VmHWM/ { print $2 }' "/proc/$server/status")"

to_ms() { awk -v v="$1" 'BEGIN { if (v ~ /us$/) print v / 1000; else if (v ~ /ms$/) print v + 0; else print v * 1000 }'; }
rps="$(awk '/^Requests\/sec/ { print $2 }' "$work/wrk.txt")"
p50="$(to_ms "$(awk '$1 == "50%" { print $2 }' "$work/wrk.txt")")"
p99="$(to_ms "$(awk '$1 == "99%" { print $2 }' "$work/wrk.txt")")"
errors="$(grep -E 'Non-2xx|Socket errors' "$work/wrk.txt" || true)"
cat "$work/slow.txt"
echo "connections open: $open before the normal clients, $during at their end; peak RSS ${peak} kB"
echo "normal clients: $clients, $rps requests/s, p50 $p50 ms, p99 $p99 ms ${errors}"
if awk -v p="$p99" 'BEGIN { exit !(p < 50) }'; then echo "p99 under 50 ms: yes"; else echo "p99 under 50 ms: NO"; fi
