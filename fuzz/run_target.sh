#!/usr/bin/env bash
# Runs one fuzz target over its seed corpus for a number of seconds, with
# new inputs kept in a corpus directory of the run (a temporary one unless
# given), and ends with libFuzzer's status: 0 when nothing was found.
#
#   run_target.sh TARGET SEEDS SECONDS LEAKS [CORPUS [ARTIFACTS]]
set -u
target=${1:?target}
seeds=${2:?seed corpus}
seconds=${3:?seconds}
leaks=${4:?detect leaks 0 or 1}
corpus=${5:-}
artifacts=${6:-}
scratch=$(mktemp -d /tmp/wayline-fuzz-run-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
[ -n "$corpus" ] || corpus="$scratch/corpus"
[ -n "$artifacts" ] || artifacts="$scratch/"
mkdir -p "$corpus"
# The targets work in a directory of their own: every path is made absolute.
target=$(realpath "$target")
seeds=$(realpath "$seeds")
corpus=$(realpath "$corpus")
artifacts="$(realpath "$artifacts")/"
export ASAN_OPTIONS="detect_leaks=$leaks:abort_on_error=0:allocator_may_return_null=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
"$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$artifacts" "$corpus" "$seeds" >"$scratch/log" 2>&1
status=$?
# The last coverage line, then the end of the run (its statistics, or the finding).
grep -E '^#[0-9]+.*cov: ' "$scratch/log" | tail -n 1
tail -n 40 "$scratch/log"
if [ "$status" -ne 0 ]; then
  for f in "$artifacts"crash-* "$artifacts"leak-* "$artifacts"timeout-* "$artifacts"oom-*; do
    [ -f "$f" ] && { echo "finding: $f"; od -A d -c "$f" | head -n 20; }
  done
fi
exit "$status"
