#!/usr/bin/env bash
# The installation procedures, run as their users run them: the diskette
# procedure (scripts/install) unattended with keys given and at a terminal
# (tmux, 80 x 25) answering each screen; cmake --install into a prefix; and
# the Debian package that cpack makes.
#   install_test.sh BUILD-DIR CASE
set -uo pipefail

build="$(cd "$1" && pwd)"
case_name="$2"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
install="$root/scripts/install"
tree="$build/drive/wayline"
export WAYLINE_BUILD_DIR="$build"
source "$root/tests/tmux_helpers.sh"
work="$TM_WORK"

fail() {
  echo "FAIL ($case_name): $*" >&2
  exit 1
}

# The installed tree is the build's tree, file for file, with no parts left
# (the web page is the service's, which the diskettes do not carry).
expect_installed_tree() {
  local installed="$1/wayline"
  [[ -d "$installed" ]] || fail "no $installed"
  diff -r -x web "$tree" "$installed" >"$work/diff" || { cat "$work/diff" >&2; fail "the trees differ"; }
  for program in wayline instmsg filejoin; do
    [[ -x "$installed/$program" ]] || fail "$program is not executable"
  done
}

# The routing program (PROGRAM: the installed wayline, or a link to it) runs
# a batch job in a directory of its own with nothing set: it finds its
# configuration, networks and place files beside itself. The job's files are
# left in $work/jobs.
expect_wayline_runs() {
  local program="$1"
  rm -rf "$work/jobs"
  mkdir -p "$work/jobs"
  printf '15213 10001\n99999\n' >"$work/jobs/job.in"
  (cd "$work/jobs" && env -u WAYLINE_DRIVE timeout 120 "$program" p job \
    </dev/null >"$work/stdout" 2>&1)
  local status=$?
  [[ $status -eq 0 ]] || { cat "$work/stdout" >&2; fail "wayline ended with status $status"; }
  if grep -q "Fatal Error\|Execution Terminated" "$work/stdout"; then
    cat "$work/stdout" >&2
    fail "wayline ended with a fatal error"
  fi
  [[ -f "$work/jobs/job.out" ]] || fail "the batch job wrote no job.out"
  grep -Eq $'^15213 10001 +[0-9]+\\.[0-9]\r?$' "$work/jobs/job.out" ||
    { cat "$work/jobs/job.out" >&2; fail "the batch job gave no mileage"; }
  grep -q "^99999 .*<BAD RECORD>" "$work/jobs/job.out" ||
    { cat "$work/jobs/job.out" >&2; fail "the bad record is not marked"; }
  grep -q "^Total Mileages for 2 Records" "$work/jobs/job.tot" ||
    { cat "$work/jobs/job.tot" >&2; fail "no totals"; }
}

# The package's system service (DEB, unpacked in ROOT): a unit that runs the
# installed program as a user of its own with the usual hardening, not
# enabled (no maintainer script), and a settings file kept as its owner
# changes it (a conffile) whose every line, uncommented, is a setting the
# service takes.
expect_system_service() {
  local deb="$1" root="$2"
  local unit="$root/usr/lib/systemd/system/wayline-serve.service"
  local settings="$root/etc/default/wayline-serve"
  dpkg-deb -e "$deb" "$work/control" || fail "dpkg-deb cannot read the control files"
  check "control files" "conffiles control md5sums" "$(ls "$work/control" | xargs)"
  check "conffiles" "/etc/default/wayline-serve" "$(cat "$work/control/conffiles")"
  for line in "ExecStart=/usr/bin/wayline-serve" "EnvironmentFile=-/etc/default/wayline-serve" \
              "DynamicUser=yes" "NoNewPrivileges=yes" "ProtectSystem=strict" "CapabilityBoundingSet=" \
              "WantedBy=multi-user.target"; do
    grep -qx -- "$line" "$unit" || fail "the unit lacks $line"
  done
  ! grep -q "^User=" "$unit" || fail "the unit names a user"
  if command -v systemd-analyze >/dev/null; then
    sed "s,^ExecStart=/usr,ExecStart=$root/usr," "$unit" >"$work/wayline-serve.service"
    systemd-analyze verify --man=no "$work/wayline-serve.service" >&2 ||
      fail "systemd-analyze finds the unit faulty"
    systemd-analyze security --offline=true --threshold=20 --root="$root" wayline-serve.service \
      >"$work/security" 2>&1 || { tail -3 "$work/security" >&2; fail "the unit is exposed"; }
  fi
  # Every setting of the file uncommented: the service takes them all and answers.
  sed -n 's/^#\(WAYLINE_[A-Z_]*=.*\)$/\1/p' "$settings" >"$work/settings"
  (($(wc -l <"$work/settings") >= 20)) || fail "the settings file names too few settings"
  while IFS= read -r line; do
    "$root/usr/bin/wayline-serve" --help | grep -q "${line%%=*}" || fail "no setting ${line%%=*}"
  done <"$work/settings"
  (
    set -a
    source "$work/settings"
    set +a
    export WAYLINE_LISTEN=127.0.0.1:0
    expect_page_served "$root/usr/bin/wayline-serve"
  ) || fail "the service does not start with the settings file's values"
}

# The service (PROGRAM: the installed wayline-serve, or a link to it) finds
# its installed web page with nothing set and serves it at /.
expect_page_served() {
  local program="$1"
  env -u WAYLINE_WEB -u WAYLINE_DATA "$program" --listen 127.0.0.1:0 >"$work/serve.out" 2>"$work/serve.err" &
  local pid=$!
  local port=""
  for _ in $(seq 1 100); do
    port="$(sed -n 's/^wayline-serve: listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/serve.out")"
    [[ -n "$port" ]] && break
    sleep 0.1
  done
  [[ -n "$port" ]] || { kill "$pid"; cat "$work/serve.err" >&2; fail "$program did not start"; }
  python3 - "$port" "$tree/web/index.html" <<'PY'
import sys, urllib.request
with urllib.request.urlopen(f"http://127.0.0.1:{sys.argv[1]}/", timeout=30) as answer:
    page = answer.read()
sys.exit(0 if page == open(sys.argv[2], "rb").read() else 1)
PY
  local status=$?
  kill "$pid"
  wait "$pid" 2>/dev/null
  [[ $status -eq 0 ]] || { cat "$work/serve.err" >&2; fail "$program does not serve the page at /"; }
}

# The interactive program (PROGRAM as above) starts: past its title screen it
# asks for the route type.
expect_wayline_starts() {
  local program="$1" here="$PWD"
  mkdir -p "$work/session"
  cd "$work/session" && tm_start way env -u WAYLINE_DRIVE "$program"
  cd "$here" || fail "no directory $here"
  tm_wait_re way "Press Enter to Continue|Fatal Error" || fail "wayline showed no title screen"
  tm_shows way "Fatal Error" && { tm_show_screen way; fail "a fatal error"; }
  tm_keys way Enter
  tm_wait way "Would you like to run Practical or Shortest Routes?" ||
    fail "wayline never asked for the route type"
  tm_stop way
}

case "$case_name" in
  unattended)
    out="$("$install" --no-build --keys '' "$work/c" 2>&1)"
    status=$?
    [[ $status -eq 0 ]] || { echo "$out" >&2; fail "status $status"; }
    grep -q "Wayline installation procedure complete." <<<"$out" || fail "no completion: $out"
    grep -q "insert diskette 2" <<<"$out" || fail "no diskette change: $out"
    grep -q "Joined geocode.alp" <<<"$out" || fail "geocode.alp was not joined: $out"
    expect_installed_tree "$work/c"
    expect_wayline_runs "$work/c/wayline/wayline"
    # Installing again over an installation gives the same tree.
    WAYLINE_INSTALL_KEYS='\r' "$install" --no-build "$work/c" >/dev/null 2>&1 ||
      fail "the second installation failed"
    expect_installed_tree "$work/c"
    ;;

  no_target)
    out="$("$install" --no-build --keys '' 2>&1)"
    [[ $? -eq 1 ]] || fail "status is not 1"
    grep -q "You must specify the letter of the drive" <<<"$out" || fail "no error: $out"
    ;;

  cancel)
    out="$("$install" --no-build --keys '\e' "$work/c" 2>&1)"
    [[ $? -eq 1 ]] || fail "status is not 1"
    grep -q "Installation cancelled." <<<"$out" || fail "not cancelled: $out"
    [[ -z "$(ls -A "$work/c/wayline")" ]] || fail "files were copied"
    ;;

  bad_join)
    # A build whose joiner loses the last byte: the check must notice.
    fake="$work/build"
    mkdir -p "$fake/drive/wayline"
    cp "$build/make_distribution" "$fake/"
    cp "$tree/wayline" "$tree/instmsg" "$fake/drive/wayline/"
    head -c 200000 /dev/urandom >"$fake/drive/wayline/big.dat"
    cat >"$fake/drive/wayline/filejoin" <<'EOF'
#!/usr/bin/env bash
base="${2%%.*}"
cat "$base".?? | head -c -1 >"$1"
EOF
    chmod +x "$fake/drive/wayline/filejoin"
    out="$(WAYLINE_BUILD_DIR="$fake" "$install" --no-build --keys '' "$work/c" 2>&1)"
    [[ $? -eq 1 ]] || { echo "$out" >&2; fail "status is not 1"; }
    grep -q "big.dat was not rebuilt correctly" <<<"$out" || fail "no check failure: $out"
    grep -q "procedure complete" <<<"$out" && fail "completion shown after a failure"
    ;;

  terminal)
    cd "$work"
    tm_start inst "$install" --no-build "$work/c"
    # The first screen: the banner and the wait line.
    tm_wait inst "Hit any key to continue..." || fail "no first prompt"
    row="$(tm_row inst 1)"
    check "banner" "║" "${row:0:1}"
    check "banner title" "Wayline Installation" "${row:32:20}"
    tm send-keys -t inst Enter
    # A prompt for every change of diskette, then the completion screen.
    labels="123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    expected=2
    while :; do
      out_label="${labels:$((expected - 2)):1}"
      in_label="${labels:$((expected - 1)):1}"
      tm_wait_re inst "diskette $out_label\\.|installation procedure complete" ||
        fail "neither the prompt for diskette $expected nor the completion"
      tm_wait inst "Hit any key to continue..." || fail "the prompt does not wait"
      if tm_shows inst "installation procedure complete"; then
        check "completion row 7" "                  Wayline installation procedure complete." \
          "$(tm_row inst 7)"
        check "completion row 14" "                                  FILES = 15" "$(tm_row inst 14)"
        break
      fi
      check "put in" "     2.       Insert Wayline installation diskette $in_label in floppy drive." \
        "$(tm_row inst 12)"
      tm send-keys -t inst Enter
      expected=$((expected + 1))
      ((expected <= 35)) || fail "too many prompts"
    done
    ((expected > 2)) || fail "no diskette change at all"
    tm send-keys -t inst Enter
    check "exit status" 0 "$(tm_status inst)"
    expect_installed_tree "$work/c"
    expect_wayline_runs "$work/c/wayline/wayline"
    expect_wayline_starts "$work/c/wayline/wayline"
    tm_finish
    ;;

  cmake_install)
    # cmake --install into a prefix: the build's installed tree in
    # PREFIX/lib/wayline/wayline (PREFIX/lib/wayline is the drive root), a
    # link PREFIX/bin/wayline to the program, and the manual page.
    prefix="$work/prefix"
    cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
      { cat "$work/install.log" >&2; fail "cmake --install failed"; }
    diff -r -x web "$tree" "$prefix/lib/wayline/wayline" >"$work/diff" ||
      { cat "$work/diff" >&2; fail "the installed tree is not the build's"; }
    diff -r "$tree/web" "$prefix/share/wayline/web" >"$work/diff" ||
      { cat "$work/diff" >&2; fail "the installed web page is not the build's"; }
    check "bin/wayline" "../lib/wayline/wayline/wayline" "$(readlink "$prefix/bin/wayline")"
    check "bin/wayline-serve" "../lib/wayline/wayline/wayline-serve" \
      "$(readlink "$prefix/bin/wayline-serve")"
    # The pages as the build filled in the version.
    version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
    for page in wayline wayline-serve; do
      gzip -dc "$prefix/share/man/man1/$page.1.gz" | cmp -s - "$build/man/$page.1" ||
        fail "the manual page $page(1) is not installed"
      gzip -dc "$prefix/share/man/man1/$page.1.gz" | head -1 | grep -qF "\"Wayline $version\"" ||
        fail "the manual page $page(1) does not give the version $version"
    done
    (cd "$prefix" && find . | sort) >"$work/before"
    # Run from elsewhere through the link, nothing set: the job's files land in
    # the working directory, the same as the build's own program writes them.
    expect_wayline_runs "$prefix/bin/wayline"
    mv "$work/jobs" "$work/jobs.installed"
    expect_wayline_runs "$tree/wayline"
    diff -r "$work/jobs" "$work/jobs.installed" >"$work/diff" ||
      { cat "$work/diff" >&2; fail "the installed program routes the job otherwise"; }
    expect_wayline_starts "$prefix/bin/wayline"
    expect_page_served "$prefix/bin/wayline-serve"
    grep -qx "ExecStart=$prefix/bin/wayline-serve" "$prefix/lib/systemd/system/wayline-serve.service" ||
      fail "the service's unit does not start the installed program"
    (cd "$prefix" && find . | sort) >"$work/after"
    diff "$work/before" "$work/after" >&2 || fail "running wrote into the installation"
    tm_finish
    ;;

  deb)
    # The Debian package: made by cpack into a directory of its own, then its
    # contents listed and checked, unpacked, and its program run.
    command -v dpkg-deb >/dev/null || { echo "SKIP: no dpkg-deb"; exit 77; }
    (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package") \
      >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
    debs=("$work"/package/wayline_*.deb)
    ((${#debs[@]} == 1)) && [[ -f "${debs[0]}" ]] || fail "no single wayline_*.deb: ${debs[*]}"
    deb="${debs[0]}"
    dpkg-deb -c "$deb" >"$work/contents" || fail "dpkg-deb cannot list ${deb##*/}"
    # Every member root's; the listing's paths against those expected.
    awk '$2 != "root/root" { print; bad = 1 } END { exit bad }' "$work/contents" >&2 ||
      fail "members not owned by root"
    awk '{ p = $6; sub(/^\.\//, "", p); sub(/\/$/, "", p); if ($1 !~ /^d/) print p }' \
      "$work/contents" | sort >"$work/listed"
    {
      for f in "$tree"/*; do [[ -f "$f" ]] && echo "usr/lib/wayline/wayline/${f##*/}"; done
      (cd "$tree/web" && find . -type f) | sed 's,^\./,usr/share/wayline/web/,'
      printf '%s\n' usr/bin/wayline usr/share/man/man1/wayline.1.gz \
        usr/bin/wayline-serve usr/share/man/man1/wayline-serve.1.gz \
        usr/share/doc/wayline/README.md usr/share/doc/wayline/copyright \
        usr/share/doc/wayline/changelog.gz usr/share/lintian/overrides/wayline \
        usr/lib/systemd/system/wayline-serve.service etc/default/wayline-serve
    } | sort >"$work/expected"
    diff "$work/expected" "$work/listed" >&2 || fail "the package does not hold the expected files"
    grep -q '^l.* \./usr/bin/wayline -> \.\./lib/wayline/wayline/wayline$' "$work/contents" ||
      fail "usr/bin/wayline is not a link to the program"
    for program in wayline instmsg filejoin wayline-serve; do
      grep -q "^-rwxr-xr-x .* \./usr/lib/wayline/wayline/$program\$" "$work/contents" ||
        fail "$program is not an executable member"
    done
    check "package" "wayline" "$(dpkg-deb -f "$deb" Package)"
    version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
    check "version" "$version" "$(dpkg-deb -f "$deb" Version)"
    # Debian's own check of the package finds no error.
    command -v lintian >/dev/null || fail "no lintian (scripts/setup installs it for the tests)"
    lintian --fail-on error "$deb" >"$work/lintian" 2>&1 ||
      { cat "$work/lintian" >&2; fail "lintian reports errors"; }
    grep -q '^E: ' "$work/lintian" && { cat "$work/lintian" >&2; fail "lintian reports errors"; }
    depends="$(dpkg-deb -f "$deb" Depends)"
    grep -q "libncursesw6" <<<"$depends" || fail "Depends lacks ncursesw: $depends"
    grep -q "libc6" <<<"$depends" || fail "Depends lacks libc6: $depends"
    # Unpacked, the data files are the build's and the program routes a job.
    dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb cannot unpack ${deb##*/}"
    for f in "$tree"/*; do
      case "${f##*/}" in wayline | instmsg | filejoin | wayline-serve | web) continue ;; esac
      cmp -s "$f" "$work/root/usr/lib/wayline/wayline/${f##*/}" || fail "${f##*/} differs"
    done
    diff -r "$tree/web" "$work/root/usr/share/wayline/web" >&2 || fail "the web page differs"
    expect_wayline_runs "$work/root/usr/bin/wayline"
    expect_page_served "$work/root/usr/bin/wayline-serve"
    expect_system_service "$deb" "$work/root"
    tm_finish
    ;;

  *)
    fail "no such case"
    ;;
esac
echo "PASS ($case_name)"
