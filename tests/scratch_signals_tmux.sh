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

source "$(dirname "$0")/tmux_helpers.sh"
work="$TM_WORK"
scratch=(wayline.rep wayline.srp printer)

fail() {
  tm_fail "($case_name) $*"
  ls -la "$work/cwd" 2>/dev/null
  exit 1
}
wait_for() { tm_wait w "$1" || fail "never shown: \"$1\""; }
wait_gone() { tm_wait_gone w "$1" || fail "still shown: \"$1\""; }
wait_file() { tm_until "a file $1" test -s "$1" || fail "no file $1"; }
keys() { tm_keys w "$@"; }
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
  cd "$work/cwd" &&
    tm_open w 80 25 "$1 WAYLINE_DRIVE='$drive' bash -c 'echo \$\$ >\"$work/pid\"; exec \"\$0\"' '$installed/wayline'"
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

wait_status() { tm_until "the end of the program" tm_ended w || fail "the program did not end"; }
status() { cat "$work/w.rc"; }

case $case_name in
  hup | term | int)
    route_and_print ""
    signal=$(echo "$case_name" | tr a-z A-Z)
    kill -s "$signal" "$(cat "$work/pid")"
    wait_status
    number=$(kill -l "$signal")
    [ "$(status)" = $((128 + number)) ] ||
      fail "exit status $(status), not that of SIG$signal"
    expect_scratch absent
    ;;

  int_ignored)
    route_and_print "trap '' INT;"
    kill -s INT "$(cat "$work/pid")"
    tm_stays_running w 0.5 || fail "an ignored SIGINT ended the program"
    keys Escape   # the viewer still answers: it closes
    wait_gone "Interchange"
    wait_for "Route Ready:"
    keys Escape
    wait_gone "Route Ready:"
    keys F2
    wait_for "Exit Wayline?"
    keys y
    wait_status
    [ "$(status)" = 0 ] || fail "exit status $(status)"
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
# The keys end before the exit is confirmed: the program ends for want of a
# keyboard (status 3), not by the signal.
sys.exit(0 if status == 3 else 1)
PY
    expect_scratch absent
    ;;

  *) fail "no such case" ;;
esac
echo "PASS ($case_name)"
