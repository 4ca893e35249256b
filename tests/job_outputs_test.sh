#!/usr/bin/env bash
# A batch job's outputs are never left cut under their names: a job killed
# while it writes (SIGKILL, SIGTERM) and a job that outgrows the file size
# limit (ulimit -f) leave the outputs of the run before as they were.
#   job_outputs_test.sh BUILD-DIR
set -uo pipefail

build="$(cd "$1" && pwd)"
wayline="$build/drive/wayline/wayline"
zips="$build/sources/geonames/US.txt"
[[ -f "$zips" ]] || { echo "SKIP: no $zips"; exit 77; }
work="$(mktemp -d "${TMPDIR:-/tmp}/wayline-outputs-XXXXXX")"
trap 'kill -9 "${job:-0}" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
outputs=(out mil sta tot err)

# The run before: a small job's five outputs, kept to compare with.
printf '15201 19103\n15201 99999\n' >job.in
"$wayline" p job || fail "the first run ended with $?"
mkdir before
for ext in "${outputs[@]}"; do cp "job.$ext" "before/job.$ext"; done
expect_outputs_of_before() {   # WHAT
  for ext in "${outputs[@]}"; do
    cmp -s "before/job.$ext" "job.$ext" || fail "$1: job.$ext is not the run before's"
  done
}
temporaries() { find . -maxdepth 1 -name '.job.*.??????' | sort; }

# A long job: 400,000 records between 3,000 origins and any zip code, routed
# on one thread, so that it is still writing when it is killed.
awk -F '\t' 'NR % 7 == 0 { print $2 }' "$zips" | head -n 20000 >zips.txt
awk 'NR == FNR { z[n++] = $1; next } END {
       srand(7); for (i = 0; i < 400000; i++) print z[int(rand() * 3000)], z[int(rand() * n)]
     }' zips.txt zips.txt >job.in

for signal in KILL TERM; do
  WAYLINE_THREADS=1 "$wayline" p job >/dev/null 2>&1 &
  job=$!
  # Killed once its outputs are being written.
  for ((i = 0; i < 600; i++)); do
    written=$(find . -maxdepth 1 -name '.job.out.??????' -size +0 | head -1)
    [[ -n "$written" ]] && break
    kill -0 "$job" 2>/dev/null || break
    sleep 0.05
  done
  [[ -n "$written" ]] || fail "$signal: no output was being written"
  kill -"$signal" "$job"
  wait "$job"
  status=$?
  [[ $signal == KILL && $status == 137 || $signal == TERM && $status == 143 ]] ||
    fail "$signal: the job ended with $status"
  expect_outputs_of_before "killed by SIG$signal"
  if [[ $signal == TERM ]]; then
    [[ -z "$(temporaries)" ]] || fail "SIGTERM left temporary files: $(temporaries)"
  fi
  # After SIGKILL nothing can delete them: they are hidden names of their own.
  find . -maxdepth 1 -name '.job.*.??????' -delete
done

# Past the file size limit: the status of a file that cannot be written, its
# name, and the outputs of the run before.
head -n 2000 job.in >short.in
mv short.in job.in
(ulimit -f 16; "$wayline" p job >stdout 2>stderr)
status=$?
[[ $status == 17 ]] || fail "ulimit -f: status $status, not 17"
grep -q "^Output File Can Not Be Written: job\.[a-z]*$" stderr || fail "ulimit -f: $(cat stderr)"
[[ -s stdout ]] && fail "ulimit -f: standard output is not empty"
expect_outputs_of_before "past the file size limit"
[[ -z "$(temporaries)" ]] || fail "ulimit -f left temporary files: $(temporaries)"

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all checks passed"
