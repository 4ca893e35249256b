#!/usr/bin/env bash
# filejoin at a real terminal: a join of 90000 + 90000 + 12345 bytes, a join
# whose last part is full (the error line and its bell: the next part may be
# lost, so the join fails, 1), and a call with the wrong number of arguments
# (2).
# Usage: filejoin_tmux_test.sh PATH-TO-FILEJOIN
set -u
FILEJOIN="$(realpath "$1")"
[[ -x "$FILEJOIN" ]] || { echo "no program $FILEJOIN" >&2; exit 1; }
source "$(dirname "$0")/../tests/tmux_helpers.sh"

cd "$TM_WORK"
head -c 90000 /dev/urandom > geo.01
head -c 90000 /dev/urandom > geo.02
head -c 12345 /dev/urandom > geo.03
cp geo.01 full.01
cp geo.02 full.02

part_line() { printf '%s' "$(repeat ' ' 28)File part $(printf '%2d' "$1"): $2"; }

tm_start join "$FILEJOIN" geocode.stn a:geo.stn
check "join exit code" 0 "$(tm_status join)"
check "join row 5" "$(repeat ' ' 23)Initializing file: GEOCODE.STN" "$(tm_row join 4)"
check "join row 7" "$(part_line 1 A:GEO.01)" "$(tm_row join 6)"
check "join row 8" "$(part_line 2 A:GEO.02)" "$(tm_row join 7)"
check "join row 9" "$(part_line 3 A:GEO.03)" "$(tm_row join 8)"
check "join row 10" "" "$(tm_row join 9)"
check "join bells" 0 "$(tm_bells join "A:GEO.03")"
check "joined file" "$(cat geo.01 geo.02 geo.03 | cksum)" "$(cksum < geocode.stn)"
check "joined size" 192345 "$(stat -c %s geocode.stn)"
tm_stop join

tm_start full "$FILEJOIN" full.bin full
check "full exit code" 1 "$(tm_status full)"
check "full row 9" "$(part_line 3 FULL.03)$(repeat ' ' 16)Error: Invalid" "$(tm_row full 8)"
check "full bells" 1 "$(tm_bells full "Error: Invalid")"
check "full file" "$(cat full.01 full.02 | cksum)" "$(cksum < full.bin)"
tm_stop full

tm_start usage "$FILEJOIN" only-one
check "usage exit code" 2 "$(tm_status usage)"
check "usage row 5" "    Error: Invalid number of parameters..." "$(tm_row usage 4)"
check "usage row 7" "       Parameter 1 is the name of the file to be joined" "$(tm_row usage 6)"
check "usage row 8" "       Parameter 2 is the file name of the split input files" "$(tm_row usage 7)"
check "usage bells" 1 "$(tm_bells usage "split input files")"
[[ -e only-one ]] && check "usage creates nothing" "" "only-one"
tm_stop usage

tm_finish
