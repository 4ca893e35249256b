#!/usr/bin/env bash
# Runs the routing program against damaged copies of an installed tree and
# reports any run that crashed, hung or drew a sanitizer report. Meant for a
# sanitizer build, by hand (it takes minutes):
#
#   scripts/damage_check.sh BUILD_DIR [FILE_PATTERN] [JOBS]
#
# Every installed data file is damaged in turn (emptied, cut to one byte, to
# half, one byte short, one byte long, random bytes of the same length,
# 16-bit entries set to 0xFFFF: many, the first, the last; KINDS picks some);
# each copy gets a batch job and a short
# interactive session in tmux (a route, help, the state list, both reports).
# Output: one line per case, "ok", or "FAULT" with the evidence kept under
# the printed work directory.
set -u

build=${1:?build directory}
pattern=${2:-*}
jobs=${3:-12}
build=$(cd "$build" && pwd)
installed="$build/drive/wayline"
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
    random) head -c "$n" /dev/urandom >"$f" ;;
    ffff_first) [ "$n" -ge 2 ] && printf '\xff\xff' | dd of="$f" bs=1 conv=notrunc 2>/dev/null ;;
    ffff_last) [ "$n" -ge 2 ] && printf '\xff\xff' | dd of="$f" bs=1 seek=$((n - 2)) conv=notrunc 2>/dev/null ;;
    ffff) python3 - "$f" <<'EOF'
import sys
p = sys.argv[1]
b = bytearray(open(p, 'rb').read())
# Every 16-bit entry of every other 64-byte stretch becomes 0xFFFF.
for i in range(0, len(b) - 1, 2):
    if (i // 64) % 2 == 0:
        b[i] = 0xFF; b[i + 1] = 0xFF
open(p, 'wb').write(b)
EOF
    ;;
  esac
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
  export ASAN_OPTIONS="log_path=$dir/asan:detect_leaks=0"
  export UBSAN_OPTIONS="log_path=$dir/ubsan:print_stacktrace=1"
  printf '15201 19103\n15201 10001\n60601 80202 94102\n' >"$dir/jobs/job.in"
  (cd "$dir/jobs" && WAYLINE_DRIVE="$dir/drive" timeout 60 "$prog" "$letter" job \
    >"$dir/batch.out" 2>&1; echo $? >"$dir/batch.rc")
  local rc verdict=ok why=""
  rc=$(cat "$dir/batch.rc")
  if [ "$rc" -ne 0 ]; then verdict=FAULT; why="batch exit $rc"; fi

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
  if [ ! -f "$dir/inter.rc" ]; then
    verdict=FAULT; why="$why; interactive still running"
  elif [ "$(cat "$dir/inter.rc")" -ne 0 ]; then
    verdict=FAULT; why="$why; interactive exit $(cat "$dir/inter.rc")"
  fi
  "${tm[@]}" kill-server 2>/dev/null
  if ls "$dir"/asan.* "$dir"/ubsan.* >/dev/null 2>&1; then
    verdict=FAULT; why="$why; sanitizer report"
  fi
  if grep -q "runtime error\|AddressSanitizer" "$dir/batch.out"; then
    verdict=FAULT; why="$why; sanitizer report in batch"
  fi
  local first
  first=$(head -c 80 "$dir/batch.out" | tr '\n\r' '  ')
  echo "$verdict $name $kind [$why] batch: $first"
  if [ "$verdict" = ok ]; then rm -rf "$dir"; fi
}
export -f one_case damage
export top build

cd "$installed" || exit 1
for f in $pattern; do
  case $f in wayline | instmsg | filejoin) continue ;; esac
  [ -f "$f" ] || continue
  for kind in ${KINDS:-empty one half short long random ffff ffff_first ffff_last}; do echo "$f $kind"; done
done | xargs -P "$jobs" -L 1 bash -c 'one_case "$0" "$1"'
