#!/usr/bin/env bash
# A fresh clone builds the data set on its own: clones the committed HEAD of
# the source tree into a new temporary directory with nothing beside it (no
# ../shared), configures it with its defaults (the vendored sources of
# data/sources), builds the data set only (wlbuild and the dataset target,
# and the web page with its state map), and compares every installed data
# file with the build's, byte for byte.
#
#   clone_test.sh SOURCE-DIR BUILD-DIR
#
# It builds what is committed. When the tree has uncommitted changes and the
# clone fails to build or its files differ, it cannot tell whether the
# changes are the cause: it says so and is skipped (status 77), not failed. A source tree that is no git
# repository is skipped too.
set -uo pipefail

source_dir="$(cd "$1" && pwd)"
build="$(cd "$2" && pwd)"
tree="$build/drive/wayline"
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

command -v git >/dev/null || skip "no git"
head="$(git -C "$source_dir" rev-parse --verify -q HEAD)" || skip "$source_dir is no git repository"
changes="$(git -C "$source_dir" status --porcelain --untracked-files=normal)"
# uncommitted WHAT: skipped, when the tree has uncommitted changes.
uncommitted() {
  [[ -n "$changes" ]] || return 0
  echo "$changes" | head -n 20
  skip "the clone of committed HEAD $head $1; the tree has the uncommitted changes above:" \
       "commit them to compare"
}

work="$(mktemp -d "${TMPDIR:-/tmp}/wayline-clone-XXXXXX")"
trap 'rm -rf "$work"' EXIT
clone="$work/wayline"
git clone -q --no-hardlinks "$source_dir" "$clone" || fail "git clone failed"
git -C "$clone" checkout -q --detach "$head" || fail "the clone has no $head"
[[ ! -e "$work/shared" ]] || fail "$work/shared exists"

build_type="$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")"
jobs="$(nproc 2>/dev/null || echo 2)"
((jobs > 2)) && jobs=2
{
  cmake -S "$clone" -B "$clone/build" -G Ninja -DWAYLINE_BENCH=OFF \
    -DCMAKE_BUILD_TYPE="${build_type:-RelWithDebInfo}" &&
    ninja -C "$clone/build" -j"$jobs" dataset web_page
} >"$work/build.log" 2>&1 || {
  tail -n 40 "$work/build.log" >&2
  uncommitted "does not build its data set"
  fail "the clone of $head does not build its data set"
}

# Built from its own unpacked sources, not from anything outside it.
for name in highways state_highways more_highways geonames us_atlas; do
  [[ -f "$clone/build/sources/$name.stamp" ]] || fail "data/sources/$name.tar.xz was not unpacked"
done
grep -q "^WAYLINE_HIGHWAYS_DIR:PATH=$clone/build/sources/highways\$" "$clone/build/CMakeCache.txt" ||
  fail "the clone's WAYLINE_HIGHWAYS_DIR is not its vendored copy"

built="$clone/build/drive/wayline"
if diff -r -x wayline -x wayline-serve -x instmsg -x filejoin "$tree" "$built" >"$work/diff"; then
  echo "PASS: the clone of $head builds the data set of $build, $(ls "$built" | wc -l) files"
  exit 0
fi
cat "$work/diff" >&2
uncommitted "builds another data set than $build"
fail "the clone of $head builds another data set than $build"
