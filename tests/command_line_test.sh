#!/usr/bin/env bash
# Every program run from a script: --help, --version, an option it does not
# know, a setting it cannot read, and every failure a script can meet. Each
# case is run with no terminal (standard input /dev/null, standard output
# and standard error files) and checked byte for byte: the stream, the text,
# its line ends, the exit status.
#   command_line_test.sh BUILD-DIR
set -uo pipefail

build="$(cd "$1" && pwd)"
installed="$build/drive/wayline"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
work="$(mktemp -d "${TMPDIR:-/tmp}/wayline-cli-XXXXXX")"
trap 'rm -rf "$work"' EXIT
failures=0

closing=$'\n\nThis is a Fatal Error\nExecution Terminated\n'
hint() { printf "Try '%s --help' for more information.\n" "$1"; }

# run NAME STATUS STDOUT STDERR COMMAND...: STDOUT and STDERR are the exact
# texts expected, or "~TEXT" for a text the stream must begin with.
run() {
  local name="$1" status="$2" out="$3" err="$4"
  shift 4
  local dir="$work/$name"
  mkdir -p "$dir/cwd"
  (cd "$dir/cwd" && timeout 60 "$@" </dev/null >"$dir/stdout" 2>"$dir/stderr")
  local got=$?
  local bad=""
  [[ $got == "$status" ]] || bad+=" status $got, not $status;"
  for stream in stdout stderr; do
    local expected="$out"
    [[ $stream == stderr ]] && expected="$err"
    if [[ $expected == "~"* ]]; then
      local head="${expected:1}"
      [[ "$(head -c "${#head}" "$dir/$stream")" == "$head" ]] || bad+=" $stream does not begin as it should;"
      [[ "$(tail -c 1 "$dir/$stream" | od -An -c | tr -d ' ')" == '\n' ]] ||
        bad+=" $stream does not end with a line feed;"
    else
      printf '%s' "$expected" >"$dir/expected"
      cmp -s "$dir/expected" "$dir/$stream" || bad+=" $stream differs;"
    fi
  done
  grep -q $'\a' "$dir/stdout" "$dir/stderr" && bad+=" a bell byte;"
  if [[ -n "$bad" ]]; then
    echo "FAIL $name:$bad" >&2
    for stream in stdout stderr; do echo "  $stream:"; od -c "$dir/$stream" | head -8; done >&2
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

wayline="$installed/wayline"
serve="$installed/wayline-serve"
filejoin="$installed/filejoin"
instmsg="$installed/instmsg"

# --help, -h, --version and unknown options, the same for every program.
for program in wayline wayline-serve filejoin instmsg; do
  path="$installed/$program"
  run "$program-help" 0 "~Usage: $program" "" "$path" --help
  run "$program-h" 0 "~Usage: $program" "" "$path" -h
  run "$program-version" 0 "$program $version"$'\n' "" "$path" --version
  for option in --bogus -x; do
    run "$program-unknown$option" 2 "" "$program: unknown option \"$option\""$'\n'"$(hint "$program")"$'\n' \
      "$path" "$option"
  done
done

# A numeric setting that is no number in its range, refused by each program
# that reads it, by its name.
refusal() { printf '%s: %s=\"%s\" is not a number from %s to %s\n%s\n' "$1" "$2" "$3" "$4" "$5" "$(hint "$1")"; }
run threads-batch 2 "" "$(refusal wayline WAYLINE_THREADS abc 1 64)"$'\n' \
  env WAYLINE_THREADS=abc "$wayline" p job
run threads-interactive 2 "" "$(refusal wayline WAYLINE_THREADS 0 1 64)"$'\n' \
  env WAYLINE_THREADS=0 "$wayline"
run threads-serve 2 "" "$(refusal wayline-serve WAYLINE_THREADS 4x 1 64)"$'\n' \
  env WAYLINE_THREADS=4x "$serve" --listen 127.0.0.1:0
run equipment-wayline 2 "" "$(refusal wayline WAYLINE_EQUIPMENT 0xZZ 0 65535)"$'\n' \
  env WAYLINE_EQUIPMENT=0xZZ "$wayline"
run equipment-instmsg 2 "" "$(refusal instmsg WAYLINE_EQUIPMENT mono 0 65535)"$'\n' \
  env WAYLINE_EQUIPMENT=mono "$instmsg"
run serve-bad-value 2 "" "wayline-serve: --threads: bad value \"100\""$'\n'"$(hint wayline-serve)"$'\n' \
  "$serve" --threads 100

# The fatal errors of a batch job: on standard error, whole lines, no bell;
# the status is the code and 10.
drive="$work/drive"
mkdir -p "$drive/empty" "$drive/short/wayline" "$drive/path/bin" "$drive/damaged"
head -c 31 /dev/zero >"$drive/short/wayline/wayline.cfg"
head -c 32 /dev/zero >"$drive/path/bin/WAYLINE.CFG"
cp -r "$installed" "$drive/damaged/wayline"
head -c 1000 "$installed/service.lks" >"$drive/damaged/wayline/service.lks"
jobs="$work/jobs"
mkdir -p "$jobs"
printf '15201 19103\n' >"$jobs/job.in"
cp "$jobs/job.in" "$jobs/fmt.in"
printf '1\n20\n21\n' >"$jobs/fmt.fmt"
cp "$jobs/job.in" "$jobs/dir.in"
mkdir "$jobs/dir.out"
cp "$jobs/job.in" "$jobs/full.in"
ln -s /dev/full "$jobs/full.mil"

# (Fatal error 1, memory, is left to the unit tests: no address space limit
# reliably lets the program start and then fails its large blocks.)
run fatal-2 12 "" $'System File Missing\nExecution Terminated'"$closing" \
  env WAYLINE_DRIVE="$drive/empty" "$wayline" p job
run fatal-3 13 "" $'File May Not be Opened\nSystem Limit Reached'"$closing" \
  env WAYLINE_DRIVE="$drive/empty" PATH="$drive/path/bin:$PATH" "$wayline" p job
run fatal-4 14 "" "ERROR 4$closing" env WAYLINE_DRIVE="$drive/short" "$wayline" p job
run fatal-5 15 "" "Network Not Properly Specified$closing" env -C "$jobs" "$wayline" x job
run fatal-6 16 "" "Input File Can Not Be Opened$closing" env -C "$jobs" "$wayline" p nosuchjob
run fatal-7-opened 17 "" "Output File Can Not Be Opened$closing" env -C "$jobs" "$wayline" p dir
run fatal-7-written 17 "" "Output File Can Not Be Written: full.mil$closing" \
  env -C "$jobs" "$wayline" p full
run fatal-8 18 "" "Improper Specification of Input Columns$closing" env -C "$jobs" "$wayline" p fmt
run fatal-9 19 "" "Wayline System is not Properly Installed$closing" \
  env WAYLINE_DRIVE="$drive/damaged" "$drive/damaged/wayline/wayline" p "$jobs/job"
run fatal-serve 12 "" $'System File Missing\nExecution Terminated'"$closing" \
  "$serve" --data "$drive/empty/wayline" --listen 127.0.0.1:0

# The interactive program with no terminal reads its keys from standard
# input; when they end before the program is left, it says so.
run keys-ended 3 "" "wayline: no key can be read: the keyboard input has ended"$'\n' "$wayline"
run instmsg-no-key 3 "" "instmsg: no key can be read: the keyboard input has ended"$'\n' "$instmsg" 1

# filejoin: every failure a status of its own and its message, whole.
run filejoin-missing-part 1 "" "filejoin: Invalid file name: out.01"$'\n' "$filejoin" nosuch.01 out.bin
run filejoin-arguments 2 "" "filejoin: Invalid number of parameters..."$'\n'"$(hint filejoin)"$'\n' \
  "$filejoin" only-one
run filejoin-output 1 "" "filejoin: File not found: nodir/x"$'\n' "$filejoin" nodir/x parts.01

if ((failures > 0)); then
  echo "$failures case(s) failed" >&2
  exit 1
fi
echo "all cases passed"
