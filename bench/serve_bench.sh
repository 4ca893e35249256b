#!/usr/bin/env bash
# Benchmark of wayline-serve: route requests per second and p50/p99 latency
# on 1, 4 and 8 worker threads, with wrk (Debian's package; scripts/setup
# installs it) on loopback, beside the p50 of GET /healthz (the HTTP layer
# alone) on as many connections; and the resident memory after 15 batches of
# 10,000 records on 8 worker threads, 8 at a time; and the matrix against the
# same pairs sent as batches. Not a test: it prints figures.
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

# The matrix against the same pairs as batches, on one service of 8 worker
# threads (each request may lend the cores those leave, as batches do):
# 100 x 100 against one batch of its 10,000 pairs (JSON and text answers),
# 1,000 x 1,000 against its million pairs in 100 batches of 10,000 (text
# answers, the batch's quicker form), one request after another; the medians
# of 5 runs (1 run of the 100 batches). The places are random zip codes that
# the network reaches (a place the lookup refuses refuses a whole matrix).
matrix() {   # matrix PROGRAM
  "$1" --listen 127.0.0.1:0 --threads 8 --data "$data" > "$work/serve.log" &
  server=$!
  for _ in $(seq 100); do grep -q listening "$work/serve.log" 2>/dev/null && break; sleep 0.1; done
  port="$(grep -o '[0-9]*$' "$work/serve.log")"
  awk 'BEGIN { srand(2525) } { z[NR] = $0 } END {
    for (i = 0; i < 1300; i++) { p = z[int(rand() * NR) + 1]; printf "%s %s\n", p, p }
  }' "$work/zips" > "$work/selves.txt"
  curl -s -H 'Content-Type: text/plain' -H 'Accept: application/json' \
    --data-binary @"$work/selves.txt" "http://127.0.0.1:$port/v1/batch" > "$work/selves.json"
  python3 - "$work" <<'PY'
import json, sys
work = sys.argv[1]
records = json.load(open(work + "/selves.json"))["records"]
zips = [r["record"].split()[0] for r in records if r["good"] and "message" not in r][:1000]
assert len(zips) == 1000, "too few places the network reaches"
def body(sources, destinations, name):
    json.dump({"sources": sources, "destinations": destinations}, open(f"{work}/{name}.json", "w"))
    with open(f"{work}/{name}.txt", "w") as pairs:
        for a in sources:
            for b in destinations:
                pairs.write(f"{a} {b}\n")
body(zips[:100], zips[100:200], "m100")
json.dump([[a, b] for a in zips[:100] for b in zips[100:200]], open(f"{work}/m100.batch.json", "w"))
body(zips, zips, "m1000")
PY
  split -l 10000 -d -a 3 "$work/m1000.txt" "$work/m1000.part."
  post() {   # post TYPE FILE QUERY-AND-PATH [ACCEPT]: seconds taken
    curl -s -o /dev/null -w '%{time_total}\n' -H "Content-Type: $1" -H "Accept: ${4:-application/json}" \
      --data-binary @"$2" "http://127.0.0.1:$port$3"
  }
  median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] * 1000 }'; }
  local m100 b100 t100 m1000 b1000 a1000 f
  m100="$(for _ in 1 2 3 4 5; do post application/json "$work/m100.json" /v1/matrix; done | median)"
  b100="$(for _ in 1 2 3 4 5; do post application/json "$work/m100.batch.json" /v1/batch; done | median)"
  t100="$(for _ in 1 2 3 4 5; do post text/plain "$work/m100.txt" /v1/batch text/plain; done | median)"
  m1000="$(for _ in 1 2 3 4 5; do post application/json "$work/m1000.json" /v1/matrix; done | median)"
  a1000="$(for _ in 1 2 3; do post application/json "$work/m1000.json" '/v1/matrix?avoid=tolls'; done | median)"
  b1000="$(for f in "$work"/m1000.part.*; do post text/plain "$f" /v1/batch text/plain || echo "serve_bench: a batch failed" >&2; done |
           awk '{ s += $1 } END { print s * 1000 }')"
  awk -v m="$m100" -v b="$b100" -v t="$t100" 'BEGIN {
    printf "matrix 100 x 100: %.1f ms; the same 10,000 pairs as a batch: %.1f ms JSON (%.1fx the matrix), %.1f ms text (%.1fx)\n", m, b, b / m, t, t / m }'
  awk -v m="$m1000" -v b="$b1000" -v a="$a1000" 'BEGIN {
    printf "matrix 1000 x 1000: %.0f ms; the same million pairs as 100 batches: %.0f ms text (%.1fx the matrix); avoiding tolls: %.0f ms\n", m, b, b / m, a }'
  kill "$server"; wait "$server" 2>/dev/null || true; server=""
}
echo
matrix "$serve"

if [[ ${WAYLINE_BENCH_PGROUTING:-0} == 1 ]]; then
  echo
  echo "pgRouting, the same lanes:"
  "$root/bench/peers/pgrouting_lanes.sh" "$work/pairs" "$build" "$seconds"
fi
