#!/usr/bin/env bash
# The interactive program as a person uses it: in tmux at 80 x 25, against the
# installed data set of the build. Every screen it waits for is captured into
# the capture directory.
#
# usage: session_test.sh <program> <capture directory>
set -u
program=$1
captures=$2
if [ ! -f "$(dirname "$program")/geocode.alp" ]; then
  echo "the data set is not installed beside $program"
  exit 77
fi
source "$(dirname "$0")/../tests/tmux_helpers.sh"
session=w
mkdir -p "$captures"
rm -f "$captures"/*.txt
status=0

screen() { tm capture-pane -p -t "$session"; }
# The screen, or one row of it (0-based), holds the text (a fixed string).
holds() {
  local text=$1 row=${2:-}
  { if [ -n "$row" ]; then screen | sed -n "$((row + 1))p"; else screen; fi; } |
    grep -qF -- "$text"
}

# Waits until the screen (or one row of it, 0-based) holds the text, a fixed
# string, then saves the screen.
wait_for() {
  local text=$1 name=$2 row=${3:-}
  if tm_until "'$text' on the screen${row:+ (row $row)}" holds "$text" "$row"; then
    screen >"$captures/$name.txt"
    return 0
  fi
  screen >"$captures/$name.txt"
  echo "FAIL: '$text' never appeared (screen saved as $name.txt)"
  status=1
  return 1
}

# Checks one screen row (0-based) for a text.
row_has() {
  local row=$1 text=$2 what=$3
  local line
  line=$(screen | sed -n "$((row + 1))p")
  if [[ "$line" != *"$text"* ]]; then
    echo "FAIL: $what: row $row lacks '$text': '$line'"
    status=1
  fi
}

type_keys() { tm_type "$session" "$1"; }
press() { tm_keys "$session" "$@"; }

cd "$TM_WORK" && tm_open "$session" 80 25 "env TERM=xterm-256color '$program'"

wait_for "Press Enter to Continue" 01_title || exit 1
press Enter
wait_for "Would you like to run Practical or Shortest Routes?" 02_route_type || exit 1
type_keys P
wait_for "Practical Route" 03_working_screen || exit 1
row_has 1 "Practical Route" "route type title"
row_has 3 "Zip   City          ST    Status" "column heading"
row_has 22 "F4 Shortest Routes" "key help of practical stop entry"

type_keys "PITTSBURGH PA"
press Enter
wait_for "Found" 04_city_found 4
row_has 4 "PITTSBURGH" "origin line"
row_has 4 "PA" "origin line"
row_has 4 "Found" "origin status"

# 15222 is one of the zip codes of the place labelled with Pittsburgh's first.
type_keys "15222"
press Enter
wait_for "Found" 05_zip_found 5
row_has 5 "PITTSBURGH    PA" "first stop line"
row_has 5 "Found" "first stop status"

type_keys "PITT*PA"
press Enter
wait_for "Enter Select" 06_pick_list 22
row_has 22 "Enter Select" "key help of the pick list"
list=$(screen | sed -n '5,20p' | grep -oE '│ [0-9]{5} .{13} [A-Z]{2} │')
if [ -z "$list" ]; then
  echo "FAIL: the pick list shows no places"
  status=1
elif echo "$list" | grep -vqE '│ [0-9]{5} PITT.{9} PA │'; then
  echo "FAIL: the pick list holds a place that is not a Pennsylvania PITT...:"
  echo "$list"
  status=1
fi
second=$(echo "$list" | sed -n 2p | cut -d' ' -f2-4)
press Down
press Enter
wait_for "Found" 07_picked 6
row_has 22 "F4 Shortest Routes" "key help back to stop entry"
row_has 6 "${second:-PITT}" "second stop line (the second place of the list)"
row_has 6 "Found" "second stop status"

type_keys "NOSUCHPLACE PA"
press Enter
wait_for "City Name Not Found" 08_not_found 7
row_has 7 "NOSUCHPLACE PA" "line of the place not found"
row_has 7 "Error" "status of the place not found"
row_has 7 "City Name Not Found" "message beside the line"

# A hyphen is typed as it is; the lookup reads it as the place file's blank.
type_keys "NO-SUCH-TOWN PA"
press Enter
wait_for "NO-SUCH-TOWN PA" 08a_typed_hyphen 7
row_has 7 "City Name Not Found" "message beside the hyphenated name not found"
type_keys "WILKES-BARRE PA"
press Enter
wait_for "Found" 08b_hyphen_found 7
row_has 7 "WILKES BARRE  PA" "line of the hyphenated name"

# A zip prefix list shows each place once.
type_keys "1522"
press Enter
wait_for "Enter Select" 08c_zip_list 22
zips=$(screen | sed -n '5,20p' | grep -oE '│ [0-9]{5} .{13} [A-Z]{2} │')
if [ -z "$zips" ]; then
  echo "FAIL: the 1522 list shows no places"
  status=1
elif [ "$(echo "$zips" | wc -l)" -ne "$(echo "$zips" | sort -u | wc -l)" ]; then
  echo "FAIL: the 1522 list repeats a line:"
  echo "$zips"
  status=1
fi
press Escape
wait_for "No Selection Made" 08d_no_selection

press F2
wait_for "Exit Wayline? (Y/N)" 09_exit_question
type_keys y
wait_for "Wayline Operation Concluded" 10_closed

if [ $status -eq 0 ]; then echo "session passed; screens in $captures"; fi
exit $status
