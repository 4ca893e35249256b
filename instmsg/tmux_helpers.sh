# Helpers for the tests that run the real programs in tmux, as a person at
# an 80 x 25 terminal would: start a command in a detached pane, wait for
# text, read rows, send keys, collect the exit status and the raw output.
# Sourced by the tmux tests of instmsg, filejoin and the installation.

export LC_ALL=C.UTF-8
TM_SOCKET="wl-test-$$-$RANDOM"
TM_WORK="$(mktemp -d "${TMPDIR:-/tmp}/wayline-tmux-XXXXXX")"
TM_FAILURES=0

tm() { tmux -L "$TM_SOCKET" -f /dev/null "$@"; }

tm_cleanup() {
  tm kill-server 2>/dev/null
  rm -rf "$TM_WORK"
}
trap tm_cleanup EXIT

# tm_start NAME COMMAND...: runs the command in a new 80 x 25 pane (in the
# current directory); its exit status goes to $TM_WORK/NAME.rc and every byte
# it sends to the terminal to $TM_WORK/NAME.raw. The command starts only once
# the raw capture is in place.
tm_start() {
  local name="$1"
  shift
  local command
  printf -v command '%q ' "$@"
  rm -f "$TM_WORK/$name.rc" "$TM_WORK/$name.raw"
  tm new-session -d -s "$name" -x 80 -y 25 -c "$PWD" \
    "read -r go; $command; echo \$? > $TM_WORK/$name.rc; sleep 3600"
  # The server stays when its last session is stopped: a server still
  # exiting would refuse the next tm_start ("server exited unexpectedly").
  tm set-option -s exit-empty off >/dev/null
  tm set-option -t "$name" -g status off >/dev/null
  tm resize-window -t "$name" -x 80 -y 25 2>/dev/null
  tm pipe-pane -t "$name" -o "cat >> $TM_WORK/$name.raw"
  tm send-keys -t "$name" Enter
}

# tm_screen NAME: the 25 rows, trailing blanks kept.
tm_screen() { tm capture-pane -p -N -t "$1"; }

# tm_row NAME ROW: one row (0-based), 80 columns.
tm_row() { tm_screen "$1" | sed -n "$(($2 + 1))p"; }

# tm_wait NAME TEXT [SECONDS]: waits until the pane shows the text.
tm_wait() { tm_wait_grep -F "$@"; }
# tm_wait_re NAME REGEX [SECONDS]: waits until the pane shows a match.
tm_wait_re() { tm_wait_grep -E "$@"; }
tm_wait_grep() {
  local tries=$((${4:-20} * 10))
  while ((tries-- > 0)); do
    tm_screen "$2" | grep -q "$1" -- "$3" && return 0
    sleep 0.1
  done
  echo "timed out waiting for '$3' in $2:" >&2
  tm_screen "$2" >&2
  return 1
}

# tm_status NAME [SECONDS]: waits for the command to end and prints its status.
tm_status() {
  local tries=$((${2:-20} * 10))
  while ((tries-- > 0)); do
    if [[ -s "$TM_WORK/$1.rc" ]]; then
      cat "$TM_WORK/$1.rc"
      return 0
    fi
    sleep 0.1
  done
  echo "timeout"
  return 1
}

# tm_bells NAME: the number of bell characters the command sent.
tm_bells() { tr -cd '\007' < "$TM_WORK/$1.raw" | wc -c; }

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

tm_finish() {
  if ((TM_FAILURES > 0)); then
    echo "$TM_FAILURES check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}

# repeat TEXT COUNT
repeat() {
  local out=""
  for ((i = 0; i < $2; i++)); do out+="$1"; done
  printf '%s' "$out"
}

# pad TEXT WIDTH: the text and blanks to the width (characters, not bytes).
pad() { printf '%s%s' "$1" "$(repeat ' ' $(($2 - ${#1})))"; }
