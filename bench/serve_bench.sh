#!/usr/bin/env bash
# Benchmark of wayline-serve: route requests per second and p50/p99 latency
# on 1, 4 and 8 worker threads, with wrk (Debian's package; scripts/setup
# installs it) on loopback, beside the p50 of GET /healthz (the HTTP layer
# alone) on as many connections; and the resident memory after 15 batches of
# 10,000 records on 8 worker threads, 8 at a time. Not a test: it prints
# figures.
#
#   bench/serve_bench.sh [BUILD_DIR] [SECONDS]
#   WAYLINE_BENCH_PGROUTING=1 bench/serve_bench.sh ...
#
# The lanes are 2000 random pairs of the installed tree's zip codes (fixed
# seed), half practical, half shortest, each request a new lane. wrk keeps
# as many connections open as the service has threads, each sending its next
# request when the last is answered (WAYLINE_BENCH_CONNECTIONS sets another
# count). WAYLINE_BENCH_THREADS lists other thread counts ("1 4 8").
# WAYLINE_BENCH_COMPARE names another build's wayline-serve (the previous
# one, say): each figure is then measured for both in turn, in one run, and
# the ratio of requests per second printed (this build's over the other's).
#
# With WAYLINE_BENCH_PGROUTING=1 it then times pgRouting on the same lanes
# (bench/peers/pgrouting_lanes.sh: one pgr_dijkstraCost query per lane from
# 1, 4 and 8 sessions, in a private PostgreSQL it starts and removes; the
# first run may install Debian's postgresql and pgRouting packages).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
seconds="${2:-10}"
data="$build/drive/wayline"
serve="${WAYLINE_BENCH_SERVE:-$data/wayline-serve}"   # another build's program, to compare
[[ -x "$serve" ]] || { echo "serve_bench: no $serve; build first" >&2; exit 1; }
command -v wrk >/dev/null || { echo "serve_bench: wrk is missing: run scripts/setup" >&2; exit 1; }

work="$(mktemp -d)"
server=""
cleanup() {
  if [[ -n "$server" ]]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fold -w22 "$data/geocode.alp" | cut -c1-5 > "$work/zips"
awk 'BEGIN { srand(1818) } { z[NR] = $0 } END {
  for (i = 0; i < 2000; i++)
    printf "%s %s %s\n", z[int(rand() * NR) + 1], z[int(rand() * NR) + 1],
           (i % 2 ? "shortest" : "practical")
}' "$work/zips" > "$work/pairs"
awk '{ printf "/v1/route?stops=%s,%s&type=%s\n", $1, $2, $3 }' "$work/pairs" > "$work/lanes"
cat > "$work/lanes.lua" <<LUA
local lines = {}
for line in io.lines("$work/lanes") do lines[#lines + 1] = line end
local i = math.random(#lines)
request = function()
  i = i % #lines + 1
  return wrk.format("GET", lines[i])
end
LUA

# A batch: the first 1000 lanes as one text body, practical.
head -1000 "$work/pairs" | awk '{ print $1, $2 }' > "$work/batch.txt"
cat > "$work/batch.lua" <<LUA
local f = io.open("$work/batch.txt", "rb")
local body = f:read("*a")
f:close()
request = function()
  return wrk.format("POST", "/v1/batch?type=practical", {["Content-Type"] = "text/plain"}, body)
end
LUA

to_ms() { awk -v v="$1" 'BEGIN { if (v ~ /us$/) print v / 1000; else if (v ~ /ms$/) print v + 0; else print v * 1000 }'; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

measure() {   # measure PROGRAM THREADS NAME: one line of figures; its requests/s in $rps, CPU in $cpu_ms
  local program="$1" threads="$2"
  # Standard error (the access log, one line a request) to a file, as the
  # journal would take it.
  "$program" --listen 127.0.0.1:0 --threads "$threads" --data "$data" > "$work/serve.log" \
    2>> "$work/serve.err" &
  server=$!
  for _ in $(seq 100); do grep -q listening "$work/serve.log" 2>/dev/null && break; sleep 0.1; done
  port="$(grep -o '[0-9]*$' "$work/serve.log")"
  connections="${WAYLINE_BENCH_CONNECTIONS:-$threads}"
  wrk_threads=$((threads < 4 ? threads : 4))
  cpu_before="$(cpu_ticks "$server")"
  wrk -t"$wrk_threads" -c"$connections" -d"${seconds}s" --latency -s "$work/lanes.lua" \
      "http://127.0.0.1:$port" > "$work/wrk.txt"
  cpu_after="$(cpu_ticks "$server")"
  rps="$(awk '/^Requests\/sec/ { print $2 }' "$work/wrk.txt")"
  requests="$(awk '/requests in/ { print $1 }' "$work/wrk.txt")"
  # The service's own CPU time per request (user and system), in ms: what a
  # request costs a worker, whatever else the machine runs meanwhile.
  cpu_ms="$(awk -v a="$cpu_before" -v b="$cpu_after" -v n="$requests" -v hz="$(getconf CLK_TCK)" \
    'BEGIN { printf "%.3f", (b - a) * 1000 / hz / n }')"
  p50="$(to_ms "$(awk '$1 == "50%" { print $2 }' "$work/wrk.txt")")"
  p99="$(to_ms "$(awk '$1 == "99%" { print $2 }' "$work/wrk.txt")")"
  errors="$(grep -E 'Non-2xx|Socket errors' "$work/wrk.txt" || true)"
  wrk -t"$wrk_threads" -c"$connections" -d"$(( seconds < 5 ? seconds : 5 ))s" --latency \
      "http://127.0.0.1:$port/healthz" > "$work/healthz.txt"
  healthz="$(to_ms "$(awk '$1 == "50%" { print $2 }' "$work/healthz.txt")")"
  ratio="$(awk -v a="$p50" -v b="$healthz" 'BEGIN { if (b > 0) printf "%.1f", a / b }')"
  # The batch alone, one request after another: its median time.
  wrk -t1 -c1 -d"$(( seconds < 5 ? seconds : 5 ))s" --latency -s "$work/batch.lua" \
      "http://127.0.0.1:$port" > "$work/batch_wrk.txt"
  batch="$(to_ms "$(awk '$1 == "50%" { print $2 }' "$work/batch_wrk.txt")")"
  errors="$errors$(grep -E 'Non-2xx|Socket errors' "$work/batch_wrk.txt" || true)"
  per_worker="$(awk -v r="$rps" -v t="$threads" 'BEGIN { printf "%.0f", r / t }')"
  printf '%-8s %-8s %-12s %10s %10s %10s %10s %10s %12s %8s %14s %s\n' "$3" "$threads" \
    "$connections" "$rps" "$per_worker" "$cpu_ms" "$p50" "$p99" "$healthz" "$ratio" "$batch" "$errors"
  kill "$server"; wait "$server" 2>/dev/null || true; server=""
}

compare="${WAYLINE_BENCH_COMPARE:-}"
printf '%-8s %-8s %-12s %10s %10s %10s %10s %10s %12s %8s %14s\n' build threads connections \
  "requests/s" "per worker" "CPU ms/req" "p50 ms" "p99 ms" "healthz p50" "p50/hz" "batch1000 ms"
for threads in ${WAYLINE_BENCH_THREADS:-1 4 8}; do
  measure "$serve" "$threads" this
  if [[ -n "$compare" ]]; then
    ours="$rps"
    our_cpu="$cpu_ms"
    measure "$compare" "$threads" other
    awk -v a="$ours" -v b="$rps" -v c="$our_cpu" -v d="$cpu_ms" -v t="$threads" \
      'BEGIN { printf "%-8s %-8s requests/s this / other: %.3f, CPU per request this / other: %.3f\n", "ratio", t, a / b, c / d }'
  fi
done

# Memory: 15 batches of 10,000 of the lanes' pairs (text bodies, the
# networks in turn), 8 at a time on 8 worker threads, then the resident size.
awk 'BEGIN { srand(2028) } { z[NR] = $0 } END {
  for (i = 0; i < 10000; i++) printf "%s %s\n", z[int(rand() * NR) + 1], z[int(rand() * NR) + 1]
}' "$work/zips" > "$work/batch10k.txt"
memory() {   # memory PROGRAM NAME
  "$1" --listen 127.0.0.1:0 --threads 8 --data "$data" > "$work/serve.log" &
  server=$!
  for _ in $(seq 100); do grep -q listening "$work/serve.log" 2>/dev/null && break; sleep 0.1; done
  port="$(grep -o '[0-9]*$' "$work/serve.log")"
  local idle after posts=() i type
  idle="$(awk '/^VmRSS/ { print int($2 / 1024) }' "/proc/$server/status")"
  for i in $(seq 15); do
    type=$([[ $((i % 2)) == 0 ]] && echo practical || echo shortest)
    curl -s -o /dev/null -H 'Content-Type: text/plain' --data-binary @"$work/batch10k.txt" \
      "http://127.0.0.1:$port/v1/batch?type=$type" &
    posts+=($!)
    if (( i % 8 == 0 )); then wait "${posts[@]}"; posts=(); fi
  done
  (( ${#posts[@]} == 0 )) || wait "${posts[@]}"
  sleep 0.5
  after="$(awk '/^VmRSS/ { print int($2 / 1024) }' "/proc/$server/status")"
  echo "$2: resident memory on 8 worker threads ${idle} MB idle, ${after} MB after 15 batches of 10000 records"
  kill "$server"; wait "$server" 2>/dev/null || true; server=""
}
echo
memory "$serve" this
[[ -z "$compare" ]] || memory "$compare" other

if [[ ${WAYLINE_BENCH_PGROUTING:-0} == 1 ]]; then
  echo
  echo "pgRouting, the same lanes:"
  "$root/bench/peers/pgrouting_lanes.sh" "$work/pairs" "$build" "$seconds"
fi
