#!/usr/bin/env bash
# Runs the real routing program as a person would: in a terminal of 80 x 25
# (tmux), or from a shell for the unattended batch job, and checks what the
# screen and standard output show.
#   wayline_tmux.sh WAYLINE-BINARY CASE
set -uo pipefail

wayline="$1"
case_name="$2"
source "$(dirname "$0")/tmux_helpers.sh"
work="$TM_WORK"

fail() {
  tm_fail "($case_name) $*"
  exit 1
}

closing=$'\n\nThis is a Fatal Error\nExecution Terminated'
scratch_files=(wayline.rep wayline.srp printer)

# A drive root of its own with a configuration file of the given length.
make_drive() {
  mkdir -p "$work/drive/wayline" "$work/cwd"
  head -c "$1" /dev/zero >"$work/drive/wayline/wayline.cfg"
}
leave_stale_scratch_files() {
  mkdir -p "$work/cwd"
  for name in "${scratch_files[@]}"; do echo stale >"$work/cwd/$name"; done
}
expect_no_scratch_files() {
  for name in "${scratch_files[@]}"; do
    [[ -e "$work/cwd/$name" ]] && fail "scratch file $name was left behind"
  done
  return 0
}

# Runs the batch job from a shell with no terminal and no keyboard; checks
# the exit status (the fatal error's code and 10), that standard output is
# empty and that standard error holds the text byte for byte: whole lines,
# no bell.
expect_batch_output() {   # expect_batch_output EXPECTED STATUS ENV-ASSIGNMENTS...
  local expected="$1" expected_status="$2"
  shift 2
  (cd "$work/cwd" && env "$@" timeout 20 "$wayline" p job </dev/null >"$work/stdout" 2>"$work/stderr")
  local status=$?
  [[ $status -eq 124 ]] && fail "the batch job waited (timed out)"
  [[ $status -eq $expected_status ]] || fail "exit status $status, not $expected_status"
  [[ -s "$work/stdout" ]] && { od -c "$work/stdout"; fail "standard output is not empty"; }
  printf '%s\n' "${expected#$'\n'}" >"$work/expected"
  cmp -s "$work/expected" "$work/stderr" || {
    echo "expected:"; od -c "$work/expected"; echo "got:"; od -c "$work/stderr"
    fail "standard error differs"
  }
}

start_pane() {   # start_pane SHELL-COMMAND [WIDTH [HEIGHT]]: runs it in tmux at 80 x 25, or as told
  mkdir -p "$work/cwd" && cd "$work/cwd" && tm_open w "${2:-80}" "${3:-25}" "$1"
}
row() { tm_row w "$1" | sed 's/ *$//'; }
wait_for_text() { tm_wait w "$1" || fail "the screen never showed \"$1\""; }
wait_for_exit() { tm_until "the end of the program" tm_ended w || fail "the program did not end"; }
status() { cat "$work/w.rc"; }
expect_row() {   # expect_row N TEXT
  [[ "$(row "$1")" == "$2" ]] || fail "row $1 is \"$(row "$1")\", not \"$2\""
}

# Ctrl-C, then Y: the program ends as after F2 and Y, with status 0.
exit_with_ctrl_c() {
  tm_keys w C-c
  wait_for_text "Exit Wayline? (Y/N)"
  tm_keys w y
  wait_for_text "Wayline Operation Concluded"
  wait_for_exit
  [[ "$(status)" == 0 ]] || fail "exit status $(status), not 0"
}

case "$case_name" in
  batch_fatal_4)
    make_drive 31
    leave_stale_scratch_files
    expect_batch_output $'\nERROR 4'"$closing" 14 WAYLINE_DRIVE="$work/drive"
    expect_no_scratch_files
    ;;

  batch_fatal_2)
    mkdir -p "$work/drive" "$work/cwd"
    expect_batch_output $'\nSystem File Missing\nExecution Terminated'"$closing" 12 \
      WAYLINE_DRIVE="$work/drive"
    ;;

  batch_fatal_3_found_only_along_path)
    mkdir -p "$work/drive" "$work/cwd" "$work/bin"
    head -c 32 /dev/zero >"$work/bin/WAYLINE.CFG"
    expect_batch_output $'\nFile May Not be Opened\nSystem Limit Reached'"$closing" 13 \
      WAYLINE_DRIVE="$work/drive" PATH="$work/elsewhere:$work/bin:$PATH"
    ;;

  batch_default_drive_root)
    # Installed in <root>/wayline/ and told nothing, the program finds its
    # configuration in <root>/wayline/.
    mkdir -p "$work/root/wayline" "$work/cwd"
    cp "$wayline" "$work/root/wayline/wayline"
    head -c 33 /dev/zero >"$work/root/wayline/wayline.cfg"
    wayline="$work/root/wayline/wayline"
    expect_batch_output $'\nERROR 4'"$closing" 14 -u WAYLINE_DRIVE
    ;;

  batch_in_terminal_leaves_the_screen)
    make_drive 31
    leave_stale_scratch_files
    start_pane "printf 'earlier output\\n'; WAYLINE_DRIVE='$work/drive' '$wayline' p job"
    wait_for_exit
    [[ "$(status)" == 14 ]] || fail "exit status $(status), not 14"
    expect_row 0 "earlier output"
    expect_row 1 ""
    expect_row 2 "ERROR 4"
    expect_row 4 "This is a Fatal Error"
    expect_no_scratch_files
    ;;

  interactive_fatal_4)
    make_drive 31
    leave_stale_scratch_files
    start_pane "printf 'earlier output\\n'; WAYLINE_DRIVE='$work/drive' '$wayline'"
    wait_for_text "Execution Terminated"
    for r in $(seq 0 10) 12; do expect_row "$r" ""; done
    expect_row 11 "ERROR 4"
    expect_row 13 "This is a Fatal Error"
    expect_row 14 "Execution Terminated"
    tm_stays_running w 0.5 || fail "the program ended without waiting for a key"
    tm_keys w x
    wait_for_exit
    [[ "$(status)" == 14 ]] || fail "exit status $(status), not 14"
    expect_row 11 "ERROR 4"   # the last picture stays on the terminal
    expect_row 14 "Execution Terminated"
    expect_no_scratch_files
    ;;

  narrow_terminal_notice)
    # A terminal of 40 columns gets the notice wrapped onto its width.
    make_drive 31
    start_pane "WAYLINE_DRIVE='$work/drive' '$wayline'" 40
    wait_for_text "Enlarge the window"
    expect_row 0 "Wayline needs a terminal of at least 80"
    expect_row 1 "x 25 (this one is 40 x 25)."
    expect_row 2 "Enlarge the window to carry on."
    # Enlarged, the program carries on: the fatal error waits for a key.
    tm resize-window -t w -x 80 -y 25
    wait_for_text "ERROR 4"
    tm_keys w x
    wait_for_exit
    ;;

  monochrome_screen)
    # With the monochrome equipment word the title screen is drawn as a
    # monochrome adapter draws it: light on dark, no colours.
    start_pane "env -u WAYLINE_DRIVE WAYLINE_EQUIPMENT=0x30 '$wayline'"
    wait_for_text "Press Enter to Continue"
    sgr="$(tm capture-pane -e -p -t w | grep -o $'\e\[[0-9;]*m' | sort -u | tr '\n' ' ')"
    if grep -qE $'\e\[(4[1-7]|10[0-7]|3[1-6]|9[1-6])(;|m)' <<<"$sgr"; then
      fail "colours on a monochrome screen: $(cat -v <<<"$sgr")"
    fi
    grep -q $'\e\[97m' <<<"$sgr" || fail "no intense text: $(cat -v <<<"$sgr")"
    ;;

  small_terminal_left)
    # A terminal of 70 x 20 gets the notice, which says how to leave it; Esc
    # (and Ctrl-C) end the program there, its scratch files removed.
    for key in Escape C-c; do
      leave_stale_scratch_files
      start_pane "env -u WAYLINE_DRIVE '$wayline'" 70 20
      wait_for_text "(this one is 70 x 20)."
      wait_for_text "Esc or Ctrl-C ends the program."
      expect_row 0 "Wayline needs a terminal of at least 80 x 25 (this one is 70 x 20)."
      tm_keys w "$key"
      wait_for_exit
      [[ "$(status)" == 3 ]] || fail "$key: exit status $(status), not 3"
      wait_for_text "Wayline ended at the notice: the terminal is smaller than 80 x 25."
      expect_no_scratch_files
      tm_stop w
    done
    ;;

  ctrl_c_and_alternative_keys)
    # Alt+1 is F1 (help), Alt+0 is F10 (the route); Ctrl-C at the stop entry
    # asks the exit question: N goes on, Y ends the program as F2 and Y do.
    start_pane "env -u WAYLINE_DRIVE '$wayline' p"
    wait_for_text "Press Enter"
    tm_keys w Enter
    wait_for_text "Origin:"
    tm_keys w M-1
    wait_for_text "HOW TO USE WAYLINE 2"
    tm_keys w Escape
    tm_until "help closed" tm_lacks w "HOW TO USE WAYLINE 2" || fail "help did not close"
    tm_type w "15201"; tm_keys w Enter
    tm_type w "17101"; tm_keys w Enter
    wait_for_text "HARRISBURG"
    tm_keys w M-0
    wait_for_text "Route Ready"
    [[ -e "$work/cwd/wayline.rep" ]] || fail "no route report was made"
    tm_keys w Escape
    wait_for_text "F10 Generate Route"
    tm_keys w C-c
    wait_for_text "Exit Wayline? (Y/N)"
    tm_keys w n
    tm_until "the question gone" tm_lacks w "Exit Wayline?" || fail "N left the question"
    tm_stays_running w 0.3 || fail "N ended the program"
    exit_with_ctrl_c
    expect_no_scratch_files
    ;;

  output_redirected)
    # Standard output to a file at a terminal: the screen is drawn on the
    # terminal all the same, and the file gets nothing.
    start_pane "env -u WAYLINE_DRIVE '$wayline' > '$work/out.txt'"
    wait_for_text "Press Enter"
    tm_keys w Enter
    wait_for_text "Practical or Shortest"
    exit_with_ctrl_c
    [[ -s "$work/out.txt" ]] && fail "standard output got: $(head -c 200 "$work/out.txt" | od -c | head -3)"
    ;;

  batch_screen_names)
    # The batch processor (F6) and the command line name a job's files the
    # same way: the job name as given, lower-case extensions; and write the
    # same output file for it.
    mkdir -p "$work/cwd"
    printf '15201 19103\r\n15201 99999\r\n' >"$work/cwd/trips.in"
    start_pane "env -u WAYLINE_DRIVE '$wayline' p"
    wait_for_text "Press Enter"
    tm_keys w Enter
    wait_for_text "Origin:"
    tm_keys w F6
    wait_for_text "Wayline Batch Processor"
    tm_keys w Enter
    wait_for_text "Found"
    tm_keys w F10
    wait_for_text "Warning: Bad Records Found in Input File"
    tm_keys w Escape F2
    wait_for_text "Origin:"
    tm_keys w F2
    wait_for_text "Exit Wayline? (Y/N)"
    tm_keys w y
    wait_for_exit
    (cd "$work/cwd" && ls) >"$work/names.screen"
    cp "$work/cwd/trips.out" "$work/trips.out.screen"
    (cd "$work/cwd" && "$wayline" p trips) || fail "the batch job failed"
    (cd "$work/cwd" && ls) >"$work/names.batch"
    diff "$work/names.screen" "$work/names.batch" >&2 || fail "the two runs name the files otherwise"
    grep -qx "trips.out" "$work/names.batch" || fail "no trips.out: $(cat "$work/names.batch")"
    grep -qx "trips.err" "$work/names.batch" || fail "no trips.err: $(cat "$work/names.batch")"
    cmp -s "$work/trips.out.screen" "$work/cwd/trips.out" || fail "the two runs' trips.out differ"
    ;;

  *)
    fail "no such case"
    ;;
esac
echo "PASS ($case_name)"
