#!/usr/bin/env bash
# The scratch files "wayline.rep", "wayline.srp" and "printer" never outlive
# a run that a signal ends: a route is made and printed in tmux at 80 x 25,
# then the program is sent a signal; or, with no terminal, a warning bell
# goes to a pipe that nobody reads any more.
#
#   scratch_signals_tmux.sh DRIVE_ROOT CASE
#
# CASE: hup, term, int (each ends the program and leaves no scratch file),
# int_ignored (started with SIGINT ignored: the program carries on), or
# closed_pipe. Exit status 0 passed, 1 failed, 77 skipped (no data set).
set -u

drive=${1:?drive root}
case_name=${2:?case}
installed="$drive/wayline"
for f in wayline wayline.cfg service.nds geocode.alp; do
  [ -e "$installed/$f" ] || { echo "SKIP: $installed/$f is not installed"; exit 77; }
done
command -v tmux >/dev/null 2>&1 || { echo "SKIP: no tmux"; exit 77; }

work=$(mktemp -d /tmp/wayline-signals-XXXXXX)
socket="wl-signals-$$"
scratch=(wayline.rep wayline.srp printer)
tm() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tm kill-server >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL ($case_name): $*"
  tm capture-pane -p -t w 2>/dev/null
  ls -la "$work/cwd" 2>/dev/null
  exit 1
}
within_20s() {   # within_20s WHAT-FAILED COMMAND...: waits for the command to succeed
  local what=$1 i
  shift
  for i in $(seq 1 200); do
    "$@" && return 0
    sleep 0.1
  done
  fail "$what"
}
shown() { tm capture-pane -p -t w | grep -qF -- "$1"; }
wait_for() { within_20s "never shown: \"$1\"" shown "$1"; }
wait_file() { within_20s "no file $1" test -s "$1"; }
keys() { tm send-keys -t w "$@"; }
expect_scratch() {   # present | absent
  local name
  for name in "${scratch[@]}"; do
    if [ "$1" = present ] && [ ! -e "$work/cwd/$name" ]; then fail "$name was not written"; fi
    if [ "$1" = absent ] && [ -e "$work/cwd/$name" ]; then fail "$name was left behind"; fi
  done
}

mkdir -p "$work/cwd" "$work/drive/wayline"
# The installed tree with a configuration whose printed output goes to the
# scratch file "printer" (printer_choice, bytes 24-25, 0).
for f in "$installed"/*; do ln -s "$f" "$work/drive/wayline/"; done
rm "$work/drive/wayline/wayline.cfg"
python3 - "$installed/wayline.cfg" "$work/drive/wayline/wayline.cfg" <<'PY'
import sys
config = bytearray(open(sys.argv[1], 'rb').read())
config[24:26] = b'\0\0'
open(sys.argv[2], 'wb').write(config)
PY
drive="$work/drive"

# A route from Pittsburgh to Harrisburg, its report printed to "printer".
route_and_print() {   # prefix of the shell command (e.g. "trap '' INT;")
  tm new-session -d -s w -x 80 -y 25 -c "$work/cwd" \
    "$1 WAYLINE_DRIVE='$drive' bash -c 'echo \$\$ >\"$work/pid\"; exec \"\$0\"' '$installed/wayline';
     echo \$? >'$work/status'; sleep 60"
  wait_for "Enter"
  keys Enter
  wait_for "(P/S)"
  keys p
  wait_for "Origin:"
  keys -l "PITTSBURGH PA"; keys Enter
  wait_for "PITTSBURGH"
  keys -l "HARRISBURG PA"; keys Enter
  wait_for "HARRISBURG"
  keys F10
  wait_for "Route Ready"
  keys F5
  wait_for "Interchange"
  keys F9
  wait_file "$work/cwd/printer"
  expect_scratch present
}

wait_status() { within_20s "the program did not end" test -s "$work/status"; }

case $case_name in
  hup | term | int)
    route_and_print ""
    signal=$(echo "$case_name" | tr a-z A-Z)
    kill -s "$signal" "$(cat "$work/pid")"
    wait_status
    number=$(kill -l "$signal")
    [ "$(cat "$work/status")" = $((128 + number)) ] ||
      fail "exit status $(cat "$work/status"), not that of SIG$signal"
    expect_scratch absent
    ;;

  int_ignored)
    route_and_print "trap '' INT;"
    kill -s INT "$(cat "$work/pid")"
    sleep 0.5
    [ -e "$work/status" ] && fail "an ignored SIGINT ended the program"
    keys Escape
    wait_for "Interchange"   # the viewer still answers
    keys Escape; sleep 0.3; keys Escape; sleep 0.3
    keys F2
    wait_for "Exit Wayline?"
    keys y
    wait_status
    [ "$(cat "$work/status")" = 0 ] || fail "exit status $(cat "$work/status")"
    expect_scratch absent
    ;;

  closed_pipe)
    # No terminal: keys from a file, standard output a pipe whose reader has
    # gone. A place that is not found beeps (the bell character on standard
    # output) after the route made both reports.
    printf '\rpPITTSBURGH PA\rHARRISBURG PA\r\000\104\033ZZZZ QQ\rx' >"$work/keys"
    python3 - "$installed/wayline" "$work" "$drive" <<'PY' || fail "$(cat "$work/result")"
import os, subprocess, sys
program, work, drive = sys.argv[1:4]
read_end, write_end = os.pipe()
os.close(read_end)
with open(os.path.join(work, "keys"), "rb") as keys:
    env = dict(os.environ, WAYLINE_DRIVE=drive)
    env.pop("TERM", None)
    try:
        status = subprocess.run([program], stdin=keys, stdout=write_end, stderr=subprocess.DEVNULL,
                                cwd=os.path.join(work, "cwd"), env=env, timeout=60).returncode
    except subprocess.TimeoutExpired:
        status = "timeout"
with open(os.path.join(work, "result"), "w") as out:
    out.write("exit status %s" % status)
sys.exit(0 if status == 0 else 1)
PY
    expect_scratch absent
    ;;

  *) fail "no such case" ;;
esac
echo "PASS ($case_name)"
