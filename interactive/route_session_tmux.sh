#!/usr/bin/env bash
# The routing program as a person uses it, in tmux at 80 x 25, against the
# data set installed in a build's drive.
#
#   route_session_tmux.sh DRIVE_ROOT SESSION
#
# SESSION is one of:
#   route     a three-stop route, its review, the mileage log, editing the list,
#             shortest routes and fast routes (edition 2)
#   batch     the batch processor: a job picked from the list, and a halted job
#   edition1  origin and destination with the edition 1 keys
#
# Exit status 0 passed, 1 failed, 77 skipped (no data set or no tmux).
set -u

drive=${1:?drive root}
session=${2:?session}
[ -d "$drive" ] || { echo "SKIP: no drive $drive"; exit 77; }
drive=$(cd "$drive" && pwd)
installed="$drive/wayline"

if ! command -v tmux >/dev/null 2>&1; then echo "SKIP: no tmux"; exit 77; fi
for f in wayline wayline.cfg service.nds shortest.nds geocode.alp wylkey.mnu wayline2.scr; do
  if [ ! -e "$installed/$f" ]; then echo "SKIP: $installed/$f is not installed"; exit 77; fi
done

source "$(dirname "$0")/../tests/tmux_helpers.sh"
work="$TM_WORK"
# The shipped configuration prints to LPT1; with no printer setting and no
# print spooler on PATH the output is added to LPT1.TXT here.
mkdir -p "$work/bin"
printed="$work/LPT1.TXT"
name="wl"

screen() { tm capture-pane -p -t "$name"; }
keys() { tm_keys "$name" "$@"; }
type_text() { tm_type "$name" "$1"; }
# Screen row r (0-24) as shown.
row() { screen | sed -n "$(( $1 + 1 ))p"; }

fail() { tm_fail "$*"; }

# Waits for a text to appear on the screen.
wait_for() { tm_wait "$name" "$1" || fail "never shown: \"$1\""; }
# Waits for a text to leave the screen.
wait_gone() { tm_wait_gone "$name" "$1" || fail "still shown: \"$1\""; }
# Waits for a row to hold a text.
wait_row() { tm_wait_row "$name" "$1" "$2" || fail "row $1 never held \"$2\""; }
# Waits for the cursor to reach a row: keys that only move it have been read.
wait_cursor() { tm_wait_cursor "$name" "$1" || fail "the cursor never reached row $1"; }
# Waits for a printed file to hold a text.
wait_printed() { tm_wait_file "$printed" "$1" || fail "$printed never held \"$1\""; }

row_lacks() { ! row "$1" | grep -qE -- "$2"; }   # row, extended regular expression

expect_row() {   # row, text that the row must hold
  if ! row "$1" | grep -qF -- "$2"; then fail "row $1 lacks \"$2\": $(row "$1")"; fi
}

expect_file_holds() {   # file, text
  if [ ! -f "$1" ]; then fail "no file $1"; return; fi
  if ! grep -qaF -- "$2" "$1"; then fail "$1 lacks \"$2\""; fi
}

# The miles shown on a stop's row (its first number with a tenth), in tenths;
# empty when none. The frame characters are several bytes, so no column cut.
tenths_on_row() {
  row "$1" | grep -oE '[0-9]+\.[0-9]' | head -n 1 | tr -d '.'
}
rows_emptied() {
  local r
  for r in 5 6 7; do row_lacks $r "HARRISBURG|PHILADELPHIA|TRENTON" || return 1; done
}
has_miles() { [ -n "$(tenths_on_row "$1")" ]; }

# Waits for miles on a stop's row.
wait_miles() { tm_until "miles on row $1" has_miles "$1" || fail "no miles on row $1"; }

# What the printer got, each print complete.
route_report_printed() {
  grep -qaF "Origin:" "$printed" && grep -qaF "Stop  2:" "$printed" &&
    grep -qa ' \$ ' "$printed" && grep -qaE 'Jct |Junction' "$printed"
}
mileage_log_printed() { grep -qa "^ \{25\}[0-9 ]\{5\} PITTSBURGH" "$printed"; }
edition1_log_printed() { grep -qaF "PITTSBURGH" "$printed" && grep -qaF " - " "$printed"; }
ends_with_form_feed() { [ "$(tail -c 1 "$printed" | od -An -tx1 | tr -d ' ')" = "0c" ]; }

start() {   # program path
  cd "$work" &&
    tm_open "$name" 80 25 "env -u WAYLINE_DRIVE -u WAYLINE_LPT1 PATH='$work/bin' '$1'; echo '[ended]'"
}

# Logo, then the route type question answered with P.
open_practical() {
  start "$1"
  wait_for "Press Enter to Continue" || return 1
  keys Enter
  wait_for "(P/S)" || return 1
  type_text p
}

enter_stop() {   # text typed on the current line, then Enter
  type_text "$1"
  keys Enter
}

route_session() {
  open_practical "$installed/wayline" || return
  wait_for "Origin:" || return
  enter_stop "PITTSBURGH PA"
  wait_for "PITTSBURGH" || return
  enter_stop "HARRISBURG PA"
  wait_for "HARRISBURG" || return
  enter_stop "PHILADELPHIA PA"
  wait_for "PHILADELPHIA" || return
  expect_row 4 "Found"
  expect_row 6 "Found"

  # F10 on the empty fourth line: the route, with the miles of each stop.
  keys F10
  wait_for "ST   Mileage" || return
  wait_miles 6 || return
  expect_row 4 "       0.0"
  local har phi
  har=$(tenths_on_row 5)
  phi=$(tenths_on_row 6)
  if [ -z "$har" ] || [ -z "$phi" ] || [ "$phi" -le "$har" ]; then
    fail "cumulative miles: Harrisburg '$har', Philadelphia '$phi'"
  fi
  echo "practical: Harrisburg $har, Philadelphia $phi tenths"

  # F5: the route report in the viewer, printed from there with F9.
  keys F5
  wait_for "Interchange" || return
  wait_for "Stops," || return
  keys F9
  tm_until "the route report printed" route_report_printed || fail "no route report printed"
  # The key help line says at once where the output went; nothing waits.
  wait_for "Printed: the output went to the file LPT1.TXT" || return
  [ "$(tr -d -c '\000' < "$printed" | wc -c)" = 0 ] || fail "a zero byte reached LPT1.TXT"
  expect_file_holds "$printed" "Origin:"
  expect_file_holds "$printed" "Stop  2:"
  if ! grep -qa ' \$ ' "$printed"; then fail "printed report has no toll stretch"; fi
  if ! grep -qaE 'Jct |Junction' "$printed"; then fail "printed report has no junction"; fi
  keys Escape
  wait_gone "Interchange" || return

  # F6: the state report.
  keys F6
  wait_for "Total   Toll   Free" || return
  wait_for "US " || return
  keys Escape
  wait_gone "Total   Toll   Free" || return

  # F9: a mileage log line of the three stops, added to LPT1.TXT.
  keys F9
  tm_until "the mileage log line printed" mileage_log_printed || fail "no mileage log line"
  wait_for "Printed: the output went to the file LPT1.TXT" || return
  tm_shows "$name" "please wait" && fail "the key help still says it is printing"
  expect_file_holds "$printed" "PITTSBURGH"
  expect_file_holds "$printed" "PHILADELPHIA"
  if ! grep -qa "^ \{25\}[0-9 ]\{5\} PITTSBURGH" "$printed"; then
    fail "mileage log line not indented: $(cat -A "$printed" | head -5)"
  fi

  # Esc: back to the stop entry, the miles kept.
  keys Escape
  wait_gone "Route Ready:" || return
  [ "$(tenths_on_row 6)" = "$phi" ] || fail "miles lost after Esc"

  # A new stop on line 3: every mileage turns back to "Found".
  keys Down Down Down
  wait_cursor 7 || return
  enter_stop "ALTOONA PA"
  wait_for "ALTOONA" || return
  wait_row 7 "Found" || return
  expect_row 3 " Status"
  expect_row 5 "Found"
  expect_row 6 "Found"
  expect_row 7 "Found"

  # F8 on line 3 deletes Altoona; F7 on line 1 inserts an empty line, F8 takes it away.
  keys Up
  wait_cursor 7 || return
  keys F8
  tm_until "Altoona deleted" row_lacks 7 "ALTOONA" || fail "F8 left Altoona"
  keys Up Up
  wait_cursor 5 || return
  keys F7
  wait_row 6 "HARRISBURG" || return
  if row 5 | grep -qF "HARRISBURG"; then fail "F7 did not move Harrisburg down"; fi
  expect_row 6 "HARRISBURG"
  expect_row 7 "PHILADELPHIA"
  keys F8
  wait_row 5 "HARRISBURG" || return
  expect_row 5 "HARRISBURG"
  expect_row 6 "PHILADELPHIA"

  # F4: shortest routes; the same trip is no longer than the practical one.
  keys F4
  wait_for "Shortest Route" || return
  keys F10
  wait_for "ST   Mileage" || return
  wait_miles 6 || return
  local short
  short=$(tenths_on_row 6)
  echo "shortest: Philadelphia $short tenths"
  if [ -z "$short" ] || [ "$short" -gt "$phi" ]; then
    fail "shortest route $short is longer than the practical $phi"
  fi

  # A fourth stop across the state line: the report names it.
  keys Escape
  wait_gone "Route Ready:" || return
  keys Down Down Down
  wait_cursor 7 || return
  enter_stop "TRENTON NJ"
  wait_for "TRENTON" || return
  keys F10
  wait_for "ST   Mileage" || return
  wait_miles 7 || return
  keys F5
  wait_for "Interchange" || return
  keys F9
  wait_printed "PA/NJ State Line"
  keys Escape
  wait_gone "Interchange" || return
  keys Escape
  wait_gone "Route Ready:" || return

  # Only an origin left: F10 prepares fast routes.
  keys Down
  wait_cursor 5 || return
  keys F8 F8 F8
  tm_until "rows 5 to 7 emptied" rows_emptied || fail "rows 5 to 7 not emptied"
  for r in 5 6 7; do
    if row $r | grep -qE "HARRISBURG|PHILADELPHIA|TRENTON"; then fail "row $r not emptied"; fi
  done
  keys F10
  wait_for "Origin Initialized For Fast Routes" || return
  keys Up
  wait_cursor 4 || return

  # Leave.
  keys F2
  wait_for "Exit Wayline? (Y/N)" || return
  type_text y
  wait_for "Wayline Operation Concluded" || return
  wait_for "[ended]" || return
  [ ! -e "$work/wayline.rep" ] || fail "wayline.rep outlived the run"
}

batch_session() {
  local i
  printf '15222 17101\r\n15222 19103\r\n17101 19103 08608\r\n' > "$work/TRIPS.IN"
  # A long job: origins alternate, so every record is a search of its own.
  : > "$work/LONG.IN"
  for i in $(seq 1 15000); do printf '15222 19103\r\n19103 15222\r\n'; done >> "$work/LONG.IN"

  open_practical "$installed/wayline" || return
  wait_for "Origin:" || return
  keys F6
  wait_for "Wayline Batch Processor" || return
  expect_row 4 "*.IN"

  # Enter on the pattern: the list of both jobs, sorted; the second is chosen.
  keys Enter
  wait_for "LONG.IN" || return
  wait_for "TRIPS.IN" || return
  keys Down Enter
  wait_for "Found" || return
  expect_row 4 "TRIPS.IN"

  keys F10
  wait_for "Batch Processing Completed" || return
  # The job's files: its name as the input file has it, lower-case extensions.
  for ext in out mil sta tot; do
    [ -s "$work/TRIPS.$ext" ] || fail "no TRIPS.$ext"
  done
  [ -e "$work/TRIPS.err" ] || fail "no TRIPS.err"
  expect_file_holds "$work/TRIPS.tot" "Total Mileages for 3 Records"
  expect_file_holds "$work/TRIPS.tot" "State    Total       Toll       Free"
  expect_row 4 "Records in File:"

  # The long job, halted with Esc between records.
  type_text "LONG.IN"
  keys Enter
  wait_for "Found" || return
  keys F10
  wait_for "Running Batch Processor" || return
  # Some records done (written under a temporary name until the job ends),
  # then Esc between records.
  tm_until "records written" bash -c 'for f in "$1"/.LONG.out.*; do [ -s "$f" ] && exit 0; done; exit 1' _ "$work" ||
    fail "no record written"
  keys Escape
  wait_for "Batch Processor has been Halted by Operator" || return
  local done_count
  done_count=$(grep -ao 'for [0-9]* Records' "$work/LONG.tot" | grep -o '[0-9]*')
  local out_lines
  out_lines=$(wc -l < "$work/LONG.out")
  echo "halted after $done_count of 30000 records"
  if [ -z "$done_count" ] || [ "$done_count" -ge 30000 ] || [ "$done_count" -ne "$out_lines" ]; then
    fail "halted job: totals for '$done_count' records, $out_lines output lines"
  fi

  # F2 gives the stop entry back.
  keys Escape
  wait_gone "Batch Processor has been Halted by Operator" || return
  keys F2
  wait_for "Origin:" || return
  wait_gone "Wayline Batch Processor" || return
  keys F2
  wait_for "Exit Wayline? (Y/N)" || return
  type_text y
  wait_for "Wayline Operation Concluded" || return
  wait_for "[ended]" || return
}

edition1_session() {
  # A drive root of its own, copied from the installed tree, with edition 1.
  local root="$work/drive"
  mkdir -p "$root"
  cp -r "$installed" "$root/wayline"
  printf '\001\000' | dd of="$root/wayline/wayline.cfg" bs=1 seek=2 conv=notrunc status=none

  open_practical "$root/wayline/wayline" || return
  wait_for "Destination:" || return
  enter_stop "PITTSBURGH PA"
  wait_for "PITTSBURGH" || return
  enter_stop "PHILADELPHIA PA"
  wait_for "PHILADELPHIA" || return

  keys F10
  wait_for "Total   Toll   Free" || return
  wait_miles 5 || return
  expect_row 4 "       0.0"
  local miles
  miles=$(tenths_on_row 5)
  [ -n "$miles" ] || fail "no miles beside the destination"
  echo "edition 1 practical: $miles tenths"
  if ! screen | grep -q "PA "; then fail "no Pennsylvania line in the state report"; fi

  # F5: a mileage log line; F6: the breakdown by state; F9: a new page.
  keys F5
  tm_until "the mileage log line printed" edition1_log_printed || fail "no mileage log line"
  expect_file_holds "$printed" "PITTSBURGH"
  expect_file_holds "$printed" " - "
  keys F6
  wait_printed "Total   Toll   Free"
  keys F9
  tm_until "a form feed printed" ends_with_form_feed
  if ! ends_with_form_feed; then
    fail "F9 did not send a form feed"
  fi

  # F1 help and F3 state list on the right-hand panel.
  keys F1
  wait_for "WAYLINE 1  HELP" || return
  if ! screen | grep -q "Hit Esc to Continue"; then fail "no viewer prompt after F1"; fi
  keys Escape
  wait_gone "WAYLINE 1  HELP" || return
  keys F3
  wait_for "Alabama" || return
  keys Escape
  wait_gone "Alabama" || return

  # F7 shortest routes: the route is discarded; F10 again.
  keys F7
  wait_for "Shortest Route" || return
  wait_row 5 "Found" || return   # the route is discarded
  keys F10
  wait_for "Total   Toll   Free" || return
  wait_miles 5 || return
  local short
  short=$(tenths_on_row 5)
  echo "edition 1 shortest: $short tenths"
  if [ -z "$short" ] || [ "$short" -gt "$miles" ]; then fail "shortest $short > practical $miles"; fi
  keys F8
  wait_for "Practical Route" || return

  # F2: n keeps the program running, y ends it.
  keys F2
  wait_for "Exit Wayline? (Y/N)" || return
  type_text n
  wait_gone "Exit Wayline? (Y/N)" || return
  keys F2
  wait_for "Exit Wayline? (Y/N)" || return
  type_text y
  wait_for "Wayline Operation Concluded" || return
  wait_for "[ended]" || return
}

case "$session" in
  route) route_session ;;
  batch) batch_session ;;
  edition1) edition1_session ;;
  *) echo "unknown session $session"; exit 2 ;;
esac

if [ "$TM_FAILURES" -gt 0 ]; then
  echo "$TM_FAILURES check(s) failed"
  exit 1
fi
echo "session $session passed"
exit 0
