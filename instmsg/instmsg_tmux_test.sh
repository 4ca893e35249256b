#!/usr/bin/env bash
# instmsg at a real terminal: every form at its rows and columns, the bell,
# and the exit code of the key pressed.
# Usage: instmsg_tmux_test.sh PATH-TO-INSTMSG
set -u
INSTMSG="$(realpath "$1")"
[[ -x "$INSTMSG" ]] || { echo "no program $INSTMSG" >&2; exit 1; }
source "$(dirname "$0")/../tests/tmux_helpers.sh"
cd "$TM_WORK"

BLANK="$(repeat ' ' 80)"
EDGE="$(repeat '═' 77)"
WAIT_LINE="$(repeat ' ' 27)Hit any key to continue...$(repeat ' ' 27)"

check_banner() {
  local name="$1" row1
  check "$name row 0" "╔${EDGE}╗ " "$(tm_row "$name" 0)"
  check "$name row 2" "╚${EDGE}╝ " "$(tm_row "$name" 2)"
  row1="$(tm_row "$name" 1)"
  check "$name row 1 frame" "║" "${row1:0:1}"
  check "$name row 1 frame right" "║ " "${row1:78:2}"
  check "$name title" "$(repeat ' ' 12)Wayline Installation$(repeat ' ' 13)Version 2.20 " \
    "${row1:20:58}"
  [[ "${row1:1:19}" =~ ^[^\ ] ]] || check "$name notice in columns 1-19" "a notice" "${row1:1:19}"
}

check_blank() {
  local name="$1" row
  shift
  for row in "$@"; do check "$name row $row blank" "$BLANK" "$(tm_row "$name" "$row")"; done
}

cursor_visible() { tm display-message -p -t "$1" '#{cursor_flag}'; }

# No arguments: the banner and nothing else.
tm_start plain "$INSTMSG"
check "plain exit code" 0 "$(tm_status plain)"
check_banner plain
check_blank plain $(seq 3 24)
tm_stop plain

# The drive letter error, answered by Esc, Enter and F1.
for answer in "Escape 27" "Enter 13" "F1 0"; do
  read -r key code <<< "$answer"
  name="error$code"
  tm_start "$name" "$INSTMSG" 1
  tm_wait "$name" "Hit any key to continue..." || { TM_FAILURES=$((TM_FAILURES + 1)); continue; }
  check_banner "$name"
  check "$name row 7" \
    "$(pad "    Error: You must specify the letter of the drive to install Wayline on." 80)" \
    "$(tm_row "$name" 7)"
  check "$name row 8" "$(pad "           For example, to install Wayline on the C-drive, enter:" 80)" \
    "$(tm_row "$name" 8)"
  check "$name row 10" "$(pad "$(repeat ' ' 33)a:install c" 80)" "$(tm_row "$name" 10)"
  check "$name row 24" "$WAIT_LINE" "$(tm_row "$name" 24)"
  check_blank "$name" 3 4 5 6 9 $(seq 11 23)
  check "$name bell" 1 "$(tm_bells "$name" "Hit any key to continue...")"
  check "$name cursor hidden" 0 "$(cursor_visible "$name")"
  tm send-keys -t "$name" "$key"
  check "$name exit code of $key" "$code" "$(tm_status "$name")"
  tm_stop "$name"
done

# Installation complete.
tm_start done "$INSTMSG" 2
if tm_wait done "Hit any key to continue..."; then
  check_banner done
  check "done row 7" "$(pad "$(repeat ' ' 18)Wayline installation procedure complete." 80)" "$(tm_row done 7)"
  check "done row 9" "$(pad "$(repeat ' ' 19)Remove the final installation diskette." 80)" "$(tm_row done 9)"
  check "done row 12" "$(pad "$(repeat ' ' 12)Make sure that your CONFIG.SYS file contains the line:" 80)" \
    "$(tm_row done 12)"
  check "done row 14" "$(pad "$(repeat ' ' 34)FILES = 15" 80)" "$(tm_row done 14)"
  check "done row 18" "$(pad "$(repeat ' ' 22)Enter WAYLINE to run the package." 80)" "$(tm_row done 18)"
  check_blank done 3 4 5 6 8 10 11 13 15 16 17 19 20 21 22 23
  check "done no bell" 0 "$(tm_bells done "Hit any key to continue...")"
  tm send-keys -t done y
  check "done exit code of y" 121 "$(tm_status done)"
else
  TM_FAILURES=$((TM_FAILURES + 1))
fi
tm_stop done

# Numbers without a message: only the banner and the wait line.
for argument in 7 x; do
  name="none$argument"
  tm_start "$name" "$INSTMSG" "$argument"
  tm_wait "$name" "Hit any key to continue..." || { TM_FAILURES=$((TM_FAILURES + 1)); continue; }
  check_banner "$name"
  check_blank "$name" $(seq 3 23)
  check "$name row 24" "$WAIT_LINE" "$(tm_row "$name" 24)"
  tm send-keys -t "$name" Enter
  check "$name exit code" 13 "$(tm_status "$name")"
  tm_stop "$name"
done

# Change of diskette: the two arguments in the gaps, then a blank screen.
tm_start change "$INSTMSG" 3 4
if tm_wait change "Hit any key to continue..."; then
  check_banner change
  check "change row 7" "$(pad "    Step      Instructions" 80)" "$(tm_row change 7)"
  check "change row 8" "    ____      $(repeat _ 59)$(repeat ' ' 7)" "$(tm_row change 8)"
  check "change row 10" "$(pad "     1.       Remove Wayline installation diskette 3." 80)" \
    "$(tm_row change 10)"
  check "change row 12" "$(pad "     2.       Insert Wayline installation diskette 4 in floppy drive." 80)" \
    "$(tm_row change 12)"
  check "change row 24" "$WAIT_LINE" "$(tm_row change 24)"
  check "change cursor hidden" 0 "$(cursor_visible change)"
  tm send-keys -t change Escape
  check "change exit code" 0 "$(tm_status change)"
  check_blank change $(seq 0 24)
else
  TM_FAILURES=$((TM_FAILURES + 1))
fi
tm_stop change

# Three arguments: a blank screen at once.
tm_start three "$INSTMSG" a b c
check "three exit code" 0 "$(tm_status three)"
check_blank three $(seq 0 24)
tm_stop three

tm_finish
