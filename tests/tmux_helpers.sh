# The helpers of every test that runs a real program in tmux, as a person at
# a terminal would: start a command in a detached pane, wait for what the
# screen shows, read rows, send keys, collect the exit status and the raw
# output. Sourced by the terminal tests.
#
# Every test has a tmux server of its own (a private socket, no user
# configuration: -f /dev/null) and a work directory of its own ($TM_WORK);
# both go when the test ends. Waits poll for a screen text or another
# condition up to $TM_TIMEOUT seconds (WAYLINE_TMUX_TIMEOUT, 30 unless set):
# generous, as a loaded machine may take long, and a wait that holds returns
# at once.

export LC_ALL=C.UTF-8
TM_SOCKET="wl-test-$$-$RANDOM"
TM_WORK="$(mktemp -d "${TMPDIR:-/tmp}/wayline-tmux-XXXXXX")"
TM_TIMEOUT="${WAYLINE_TMUX_TIMEOUT:-30}"
TM_FAILURES=0
TM_PANE=""   # the pane whose screen a failure shows: the one started last

tm() { tmux -L "$TM_SOCKET" -f /dev/null "$@"; }

tm_cleanup() {
  tm kill-server >/dev/null 2>&1
  rm -rf "$TM_WORK"
}
trap tm_cleanup EXIT

# tm_open NAME WIDTH HEIGHT SHELL-COMMAND: runs the shell command in a new
# pane of the given size, in the current directory. Its exit status goes to
# $TM_WORK/NAME.rc and every byte it sends to the terminal to
# $TM_WORK/NAME.raw; it starts only once that capture is in place. The pane
# stays after the command, for its last screen to be read.
tm_open() {
  local name="$1" width="$2" height="$3" command="$4"
  rm -f "$TM_WORK/$name.rc" "$TM_WORK/$name.raw"
  tm new-session -d -s "$name" -x "$width" -y "$height" -c "$PWD" \
    "tmux -L '$TM_SOCKET' -f /dev/null wait-for 'go-$name'; $command; echo \$? > '$TM_WORK/$name.rc'; sleep 3600"
  # The server stays when its last session is stopped: a server still
  # exiting would refuse the next tm_open ("server exited unexpectedly").
  tm set-option -s exit-empty off >/dev/null
  tm set-option -t "$name" status off >/dev/null
  tm resize-window -t "$name" -x "$width" -y "$height" 2>/dev/null
  tm pipe-pane -t "$name" -o "cat >> '$TM_WORK/$name.raw'"
  tm wait-for -S "go-$name"
  TM_PANE="$name"
}

# tm_start NAME COMMAND...: runs the command (its words as given) in an
# 80 x 25 pane, as tm_open does.
tm_start() {
  local name="$1" command
  shift
  printf -v command '%q ' "$@"
  tm_open "$name" 80 25 "$command"
}

# tm_screen NAME: the rows of the pane, trailing blanks kept.
tm_screen() { tm capture-pane -p -N -t "$1"; }

# tm_row NAME ROW: one row (0-based).
tm_row() { tm_screen "$1" | sed -n "$(($2 + 1))p"; }

# tm_cursor NAME: the cursor's row and column, "ROW COL".
tm_cursor() { tm display-message -p -t "$1" '#{cursor_y} #{cursor_x}'; }

tm_keys() { tm send-keys -t "$1" "${@:2}"; }
tm_type() { tm send-keys -t "$1" -l -- "$2"; }

# tm_show_screen NAME: the screen with its row numbers (0-based), for a
# failure report.
tm_show_screen() {
  echo "---- screen of $1 ----" >&2
  tm_screen "$1" 2>/dev/null | awk '{ printf "%2d %s\n", NR - 1, $0 }' >&2
}

# tm_fail MESSAGE: reports a failed check with the screen of the last pane
# (unless a wait that timed out has just shown it) and counts it.
TM_SHOWN=0
tm_fail() {
  echo "FAIL: $*" >&2
  [[ -n "$TM_PANE" && $TM_SHOWN == 0 ]] && tm_show_screen "$TM_PANE"
  TM_SHOWN=0
  TM_FAILURES=$((TM_FAILURES + 1))
  return 1
}

# tm_until [-t SECONDS] WHAT COMMAND...: polls the command until it succeeds;
# false, with a report of WHAT did not happen and the screen, when it never
# does.
tm_until() {
  local seconds="$TM_TIMEOUT"
  if [[ "$1" == -t ]]; then
    seconds="$2"
    shift 2
  fi
  local what="$1" deadline=$((SECONDS + seconds))
  shift
  while true; do
    "$@" && return 0
    ((SECONDS < deadline)) || break
    sleep 0.05
  done
  echo "timed out after ${seconds} s: $what" >&2
  [[ -n "$TM_PANE" ]] && tm_show_screen "$TM_PANE"
  TM_SHOWN=1
  return 1
}

# The conditions of the waits. The screen is read whole before it is
# searched: grep -q leaving a pipe early would fail the pipeline under
# pipefail.
tm_shows() { local screen; screen="$(tm_screen "$1")" && grep -qF -- "$2" <<<"$screen"; }
tm_lacks() { local screen; screen="$(tm_screen "$1")" && ! grep -qF -- "$2" <<<"$screen"; }
tm_shows_re() { local screen; screen="$(tm_screen "$1")" && grep -qE -- "$2" <<<"$screen"; }
tm_row_holds() { local row; row="$(tm_row "$1" "$2")" && grep -qF -- "$3" <<<"$row"; }
tm_cursor_on_row() { [[ "$(tm_cursor "$1")" == "$2 "* ]]; }
tm_file_holds() { [[ -f "$1" ]] && grep -qaF -- "$2" "$1"; }

# tm_wait NAME TEXT [SECONDS]: waits until the pane shows the text.
tm_wait() { tm_until -t "${3:-$TM_TIMEOUT}" "'$2' on the screen of $1" tm_shows "$1" "$2"; }
# tm_wait_re NAME REGEX [SECONDS]: waits until the pane shows a match.
tm_wait_re() { tm_until -t "${3:-$TM_TIMEOUT}" "/$2/ on the screen of $1" tm_shows_re "$1" "$2"; }
# tm_wait_gone NAME TEXT: waits until the text has left the pane.
tm_wait_gone() { tm_until "'$2' gone from the screen of $1" tm_lacks "$1" "$2"; }
# tm_wait_row NAME ROW TEXT: waits until the row holds the text.
tm_wait_row() { tm_until "'$3' on row $2 of $1" tm_row_holds "$1" "$2" "$3"; }
# tm_wait_cursor NAME ROW: waits until the cursor is on the row (keys that
# only move the cursor have been read).
tm_wait_cursor() { tm_until "the cursor of $1 on row $2" tm_cursor_on_row "$1" "$2"; }
# tm_wait_file FILE TEXT: waits until the file holds the text.
tm_wait_file() { tm_until "'$2' in $1" tm_file_holds "$1" "$2"; }

# tm_ended NAME: the command has ended.
tm_ended() { [[ -s "$TM_WORK/$1.rc" ]]; }
# tm_status NAME [SECONDS]: waits for the command to end and prints its
# status ("timeout" if it never does).
tm_status() {
  if tm_until -t "${2:-$TM_TIMEOUT}" "the end of the command in $1" tm_ended "$1"; then
    cat "$TM_WORK/$1.rc"
  else
    echo "timeout"
    return 1
  fi
}

# tm_stays_running NAME SECONDS: the command has not ended after the given
# time. The one fixed wait: that something does not happen can only be
# watched for a while.
tm_stays_running() {
  sleep "$2"
  ! tm_ended "$1"
}

# tm_bells NAME TEXT: the number of bell characters the command sent up to
# the text, the last it showed. The raw capture is written a little after
# the screen; it is read once it holds the text.
tm_raw_holds() { grep -qaF -- "$2" "$TM_WORK/$1.raw"; }
tm_bells() {
  tm_until "'$2' in the output of $1" tm_raw_holds "$1" "$2" >/dev/null 2>&1 ||
    echo "the output of $1 never held '$2'" >&2
  tr -cd '\007' < "$TM_WORK/$1.raw" | wc -c
}

tm_stop() { tm kill-session -t "$1" 2>/dev/null; }

# check WHAT EXPECTED ACTUAL; trailing blanks do not count (a terminal may
# leave its bottom-right cell unwritten).
check() {
  local expected="$2" actual="$3"
  expected="${expected%"${expected##*[! ]}"}"
  actual="${actual%"${actual##*[! ]}"}"
  if [[ "$expected" == "$actual" ]]; then
    return 0
  fi
  echo "FAIL: $1" >&2
  echo "  expected: '$2'" >&2
  echo "  actual:   '$3'" >&2
  TM_FAILURES=$((TM_FAILURES + 1))
}

# tm_finish: the test's exit, 1 if any check failed.
tm_finish() {
  if ((TM_FAILURES > 0)); then
    echo "$TM_FAILURES check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
  exit 0
}

# repeat TEXT COUNT
repeat() {
  local out=""
  for ((i = 0; i < $2; i++)); do out+="$1"; done
  printf '%s' "$out"
}

# pad TEXT WIDTH: the text and blanks to the width (characters, not bytes).
pad() { printf '%s%s' "$1" "$(repeat ' ' $(($2 - ${#1})))"; }
