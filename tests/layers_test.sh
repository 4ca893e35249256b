#!/usr/bin/env bash
# The layer check refuses what goes against the order: each case adds one
# fault to a scratch copy of the sources (or of the build's target list),
# checks that the copy passed before, and that the check now fails naming it.
#
#   layers_test.sh PYTHON SOURCE_DIR LAYER_TARGETS CASE
#
# CASE: include_back_edge   a lower layer includes a higher one's header
#       link_back_edge      a lower layer's library links a higher one
#       unlinked_include    a library does not link the layer it includes
#       test_header         a production source includes a test double
#       unplaced_folder     a source in a folder the order does not name
#       missing_header      an include of a header that does not exist
#       upward_order        the order itself names a use of a higher layer
set -u
python=${1:?python}
src=$(cd "${2:?source dir}" && pwd)
targets=${3:?layer targets file}
case=${4:?case}
check="$src/tests/check_layers.py"
scratch=$(mktemp -d /tmp/wayline-layers-XXXXXX)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

# The production and test sources and the order, without build directories.
copy_sources() {
  (cd "$src" && find . \( -type d \( -name '.?*' -o -exec test -e '{}/CMakeCache.txt' \; \) \) \
      -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print) |
    while read -r f; do
      mkdir -p "$scratch/tree/$(dirname "$f")"
      cp "$src/$f" "$scratch/tree/$f"
    done
  mkdir -p "$scratch/tree/cmake"
  cp "$src/cmake/layers.txt" "$scratch/tree/cmake/layers.txt"
}

# run_check ROOT [TARGETS]: the check's output in $scratch/out, its status returned.
run_check() {
  local root=$1
  shift
  "$python" "$check" --root "$root" --layers "$root/cmake/layers.txt" "$@" >"$scratch/out" 2>&1
}

# expect_refusal TEXT: the check failed (status 1) and said TEXT.
expect_refusal() {
  local status=$1 text=$2
  [ "$status" -eq 1 ] || { cat "$scratch/out"; fail "the check ended with $status, not 1"; }
  grep -qF -- "$text" "$scratch/out" || { cat "$scratch/out"; fail "the check did not say: $text"; }
  echo "refused as it should be:"
  grep -F -- "$text" "$scratch/out"
}

# A scratch tree that passes, then the fault added to it.
tree_case() {   # file in the tree, line appended to it, text expected
  copy_sources
  run_check "$src" || { cat "$scratch/out"; fail "the sources do not pass"; }
  local real
  real=$(tail -n 1 "$scratch/out")
  run_check "$scratch/tree" || { cat "$scratch/out"; fail "the unchanged copy does not pass"; }
  [ "$(tail -n 1 "$scratch/out")" = "$real" ] ||
    fail "the copy is not the tree: '$(tail -n 1 "$scratch/out")', not '$real'"
  mkdir -p "$scratch/tree/$(dirname "$1")"
  printf '%s\n' "$2" >>"$scratch/tree/$1"
  local status=0
  run_check "$scratch/tree" || status=$?
  expect_refusal "$status" "$3"
}

# The build's target list, changed by a sed expression, against the real tree.
targets_case() {   # sed expression, text expected
  run_check "$src" --targets "$targets" || { cat "$scratch/out"; fail "the real target list does not pass"; }
  sed -e "$1" "$targets" >"$scratch/targets.txt"
  cmp -s "$targets" "$scratch/targets.txt" && fail "the sed expression changed nothing"
  local status=0
  run_check "$src" --targets "$scratch/targets.txt" || status=$?
  expect_refusal "$status" "$2"
}

case "$case" in
  include_back_edge)
    # The viewer printing by itself again, as it once did.
    tree_case screen/pick_list.cpp '#include "reports/printing.h"' \
      "includes reports/printing.h: screen may not use reports" ;;
  link_back_edge)
    targets_case '/^wlbase\t/ s/\twlplatform$/\twlplatform;wlscreen/' \
      "target wlbase links wlscreen: base may not use screen" ;;
  unlinked_include)
    targets_case '/^wlrouting\t/ s/\twlplaces\(;\|$\)/\t/' \
      "but wlrouting does not link the places library" ;;
  test_header)
    tree_case storage/loader.cpp '#include "platform/test_doubles.h"' \
      "includes the test-only platform/test_doubles.h" ;;
  unplaced_folder)
    tree_case extras/extra.cpp '#include "base/messages.h"' \
      "extras/extra.cpp: the folder 'extras' has no place in the layer order" ;;
  missing_header)
    tree_case routing/network.cpp '#include "routing/no_such_header.h"' \
      "includes routing/no_such_header.h, which does not exist" ;;
  upward_order)
    # A folder may use only folders named above it, so the order has no loop.
    copy_sources
    sed -i 's/^base: platform$/base: platform screen/' "$scratch/tree/cmake/layers.txt"
    grep -q '^base: platform screen$' "$scratch/tree/cmake/layers.txt" || fail "the order was not changed"
    status=0
    run_check "$scratch/tree" || status=$?
    [ "$status" -eq 2 ] || { cat "$scratch/out"; fail "the check ended with $status, not 2"; }
    grep -qF "base uses screen, which is not named above it" "$scratch/out" ||
      { cat "$scratch/out"; fail "the check did not name the upward use"; }
    cat "$scratch/out" ;;
  *) echo "unknown case $case"; exit 2 ;;
esac
exit 0
