#!/usr/bin/env bash
# scripts/setup as a user without root or sudo sees it: with a command hidden
# from PATH (tmux), it names the package and how to install it and exits
# with 1, installing nothing; what is not wanted (--no-tests) is not asked
# for. Runs as nobody when started as root.
#   setup_test.sh
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/wayline-setup-XXXXXX")"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cp "$root/scripts/setup" "$work/setup"
fail() { echo "FAIL: $*" >&2; exit 1; }

# A PATH of every command but tmux and sudo.
mkdir "$work/bin"
IFS=: read -ra dirs <<<"$PATH"
for dir in "${dirs[@]}"; do
  for f in "$dir"/*; do
    name="${f##*/}"
    case "$name" in tmux | sudo) continue ;; esac
    [[ -x "$f" && ! -e "$work/bin/$name" ]] && ln -s "$f" "$work/bin/$name"
  done
done
[[ -e "$work/bin/g++" ]] || { echo "SKIP: the build tools are not installed"; exit 77; }
as_user=()
if [[ $(id -u) -eq 0 ]]; then
  command -v setpriv >/dev/null || { echo "SKIP: no setpriv"; exit 77; }
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi

# run_case OPTIONS STATUS LINE...: each LINE (an extended regular
# expression) must be a whole line of the output.
run_case() {
  local options="$1" expected="$2"
  shift 2
  local out status line
  out="$(cd "$work" && "${as_user[@]}" env -i PATH="$work/bin" HOME="$work" \
         bash "$work/setup" $options 2>&1)"
  status=$?
  [[ $status -eq $expected ]] || fail "setup $options: status $status, not $expected: $out"
  for line in "$@"; do
    grep -qxE -- "$line" <<<"$out" || fail "setup $options: no line '$line' in: $out"
  done
}
# Without the benchmarks, tmux alone is missing (scripts/test has installed
# the rest).
run_case "--no-bench" 1 "setup: these Debian packages are missing: tmux" \
  "setup: installing them needs root, and this is neither root nor has sudo\." \
  " +su -c 'apt-get update && apt-get install --no-install-recommends tmux'"
run_case "" 1 "setup: these Debian packages are missing: (.* )?tmux( .*)?"
run_case "--no-tests --no-bench" 0
run_case "--no-such-option" 2 "setup: unknown option --no-such-option"
echo "PASS"
