#!/usr/bin/env bash
# Runs the routing program against damaged copies of an installed tree and
# reports any run that crashed, hung or drew a sanitizer report. Meant for a
# sanitizer build. The full campaign, for release checks (it takes minutes):
#
#   scripts/damage_check.sh BUILD_DIR [FILE_PATTERN] [JOBS]
#
# Every installed data file is damaged in turn (emptied, cut to one byte, to
# half, one byte short, one byte long, random bytes of the same length,
# 16-bit entries set to 0xFFFF: many, the first, the last; KINDS picks some);
# each copy gets a batch job and a short interactive session in tmux (a
# route, help, the state list, both reports, the pick lists).
#
# The quick form, which the test suite runs in the sanitizer build:
#
#   scripts/damage_check.sh --quick BUILD_DIR [FILE_PATTERN] [JOBS]
#
# damages each file all the ways but the many 0xFFFF entries (KINDS may name
# fewer) and runs the interactive session without a terminal (the keys from
# standard input), which takes a fraction of the time. Exit status 77 when
# the build has no installed data set.
#
# Each run must end in a fatal error or a sound run (exit status 0-9 after
# its own output), within 60 seconds, with no sanitizer report. Output: one
# line per case, "ok", or "FAULT" with the evidence kept under the printed
# work directory. Exit status 1 when any case is a FAULT.
set -u

quick=0
if [ "${1:-}" = "--quick" ]; then
  quick=1
  shift
fi
build=${1:?build directory}
pattern=${2:-*}
jobs=${3:-12}
build=$(cd "$build" && pwd)
installed="$build/drive/wayline"
[ -f "$installed/service.nds" ] || { echo "SKIP: no data set installed in $installed"; exit 77; }
if [ "$quick" = 1 ]; then
  kinds=${KINDS:-empty one half short long random ffff_first ffff_last}
else
  kinds=${KINDS:-empty one half short long random ffff ffff_first ffff_last}
fi
top=$(mktemp -d /tmp/wayline-damage-XXXXXX)
echo "work: $top"

damage() {   # file, kind
  local f=$1 kind=$2 n
  n=$(stat -c %s "$f")
  case $kind in
    empty) : >"$f" ;;
    one) truncate -s 1 "$f" ;;
    half) truncate -s $((n / 2)) "$f" ;;
    short) [ "$n" -gt 0 ] && truncate -s $((n - 1)) "$f" ;;
    long) printf 'x' >>"$f" ;;
    random) python3 - "$f" "$n" <<'PY'
import random, sys
# The same bytes for the same file on every run.
random.seed(sys.argv[1].rsplit('/', 1)[-1])
open(sys.argv[1], 'wb').write(bytes(random.getrandbits(8) for _ in range(int(sys.argv[2]))))
PY
    ;;
    ffff_first) [ "$n" -ge 2 ] && printf '\xff\xff' | dd of="$f" bs=1 conv=notrunc 2>/dev/null ;;
    ffff_last) [ "$n" -ge 2 ] && printf '\xff\xff' | dd of="$f" bs=1 seek=$((n - 2)) conv=notrunc 2>/dev/null ;;
    ffff) python3 - "$f" <<'PY'
import sys
p = sys.argv[1]
b = bytearray(open(p, 'rb').read())
# Every 16-bit entry of every other 64-byte stretch becomes 0xFFFF.
for i in range(0, len(b) - 1, 2):
    if (i // 64) % 2 == 0:
        b[i] = 0xFF; b[i + 1] = 0xFF
open(p, 'wb').write(b)
PY
    ;;
  esac
}

# A sound run ends with 0, a fatal error with a status of its own (11-19),
# an interactive session whose keys ran out with 3; a sanitizer report ends
# with 66 and a log; a signal with 128 and more; a hang with 124.
sound_status() { [ "$1" -eq 0 ] || [ "$1" -eq 3 ] || { [ "$1" -ge 11 ] && [ "$1" -le 19 ]; }; }

# The interactive session without a terminal: the keys of the tmux session, as the DOS console delivers them, from standard input; the end
# of the input ends the program.
headless_session() {   # dir, program, route letter
  local dir=$1 prog=$2 letter=$3
  local F1='\000\073' F2='\000\074' F3='\000\075' F5='\000\077' F6='\000\100' F8='\000\102'
  local F10='\000\104' Down='\000\120' PgDn='\000\121' End='\000\117' Up='\000\110' Esc='\033'
  printf "\r$letter""PITTSBURGH PA\rHARRISBURG PA\r15201\r$F10$F5$PgDn$Esc$F6$Esc$Esc$F1$PgDn$Esc$F3$Down$Esc" \
    >"$dir/keys"
  printf "$Up""ZZZZ\r$Esc""PITT*PA\r$Down$PgDn\r$Esc$F8""152\r$Down$End\r$Esc$F2""y" >>"$dir/keys"
  (cd "$dir/session" && WAYLINE_DRIVE="$dir/drive" TERM=dumb timeout 60 "$prog" \
    <"$dir/keys" >"$dir/inter.out" 2>&1; echo $? >"$dir/inter.rc")
}

tmux_session() {   # dir, program, route letter
  local dir=$1 prog=$2 letter=$3
  local sock="robust$RANDOM$RANDOM" tmpd="$dir/tmux"
  mkdir -p "$tmpd"
  local tm=(env TMUX_TMPDIR="$tmpd" tmux -L "$sock" -f /dev/null)
  "${tm[@]}" new-session -d -s w -x 80 -y 25 \
    "cd '$dir/session' && WAYLINE_DRIVE='$dir/drive' '$prog'; echo \$? >'$dir/inter.rc'; sleep 30"
  local k
  send() { "${tm[@]}" send-keys -t w "$@" 2>/dev/null; sleep 0.4; }
  sleep 1.5
  send Enter; send "$letter"; sleep 1
  send -l "PITTSBURGH PA"; send Enter; sleep 0.5
  send -l "HARRISBURG PA"; send Enter; sleep 0.5
  send -l "15201"; send Enter
  send F10; sleep 2
  send F5; send PageDown; send Escape
  send F6; send Escape
  send Escape   # the review ends: the keys act on the stop list again
  send F1; send PageDown; send Escape
  send F3; send Down; send Escape
  send Up; send -l "ZZZZ"; send Enter; send Escape
  # The pick lists of a name prefix and of a zip code prefix.
  send -l "PITT*PA"; send Enter; send Down; send PageDown; send Enter; send Escape
  send F8; send -l "152"; send Enter; send Down; send End; send Enter; send Escape
  send F2; send y; sleep 1
  send Escape; send Escape; send F2; send y; sleep 1
  for k in $(seq 1 50); do [ -f "$dir/inter.rc" ] && break; sleep 0.2; done
  "${tm[@]}" capture-pane -p -t w >"$dir/screen.txt" 2>/dev/null
  "${tm[@]}" kill-server 2>/dev/null
}

one_case() {   # file name, kind
  local name=$1 kind=$2 dir="$top/$1.$2"
  mkdir -p "$dir/jobs" "$dir/session"
  cp -r "$build/drive" "$dir/drive"
  damage "$dir/drive/wayline/$name" "$kind"
  local prog="$dir/drive/wayline/wayline"
  # The shortest route network is only loaded for shortest routes.
  local letter=p
  case $name in shortest.*) letter=s ;; esac
  export ASAN_OPTIONS="log_path=$dir/asan:detect_leaks=0:exitcode=66"
  export UBSAN_OPTIONS="log_path=$dir/ubsan:print_stacktrace=1:exitcode=66"
  printf '15201 19103\n15201 10001\n60601 80202 94102\n' >"$dir/jobs/job.in"
  (cd "$dir/jobs" && WAYLINE_DRIVE="$dir/drive" timeout 60 "$prog" "$letter" job \
    </dev/null >"$dir/batch.out" 2>&1; echo $? >"$dir/batch.rc")
  local rc verdict=ok why=""
  rc=$(cat "$dir/batch.rc")
  if ! sound_status "$rc"; then verdict=FAULT; why="batch exit $rc"; fi

  if [ "$quick" = 1 ]; then
    headless_session "$dir" "$prog" "$letter"
  else
    tmux_session "$dir" "$prog" "$letter"
  fi
  if [ ! -f "$dir/inter.rc" ]; then
    verdict=FAULT; why="$why; interactive still running"
  elif ! sound_status "$(cat "$dir/inter.rc")"; then
    verdict=FAULT; why="$why; interactive exit $(cat "$dir/inter.rc")"
  fi
  if ls "$dir"/asan.* "$dir"/ubsan.* >/dev/null 2>&1; then
    verdict=FAULT; why="$why; sanitizer report"
  fi
  if grep -q "runtime error\|AddressSanitizer" "$dir/batch.out" "$dir"/inter.out 2>/dev/null; then
    verdict=FAULT; why="$why; sanitizer report in the output"
  fi
  local first
  first=$(head -c 80 "$dir/batch.out" | tr '\n\r' '  ')
  echo "$verdict $name $kind [$why] batch: $first"
  if [ "$verdict" = ok ]; then rm -rf "$dir"; fi
}
export -f one_case damage sound_status headless_session tmux_session
export top build quick

cd "$installed" || exit 1
for f in $pattern; do
  case $f in wayline | instmsg | filejoin) continue ;; esac
  [ -f "$f" ] || continue
  for kind in $kinds; do echo "$f $kind"; done
done | xargs -P "$jobs" -L 1 bash -c 'one_case "$0" "$1"' | tee "$top/verdicts.txt"
if grep -q '^FAULT' "$top/verdicts.txt"; then exit 1; fi
rm -rf "$top"
exit 0
