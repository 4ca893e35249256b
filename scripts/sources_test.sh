#!/usr/bin/env bash
# The vendored source archives of data/sources:
#   sources_test.sh BUILD-DIR CASE
# sums       SHA256SUMS holds the archives' sums, and the README the same;
# damaged    the unpacking refuses an archive that is not the recorded one,
#            leaving neither stamp nor files, and unpacks the recorded one;
# reproduce  scripts/pack_source makes the same bytes again from the
#            unpacked sources of the build.
set -uo pipefail

build="$(cd "$1" && pwd)"
case_name="$2"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sources="$root/data/sources"
work="$(mktemp -d "${TMPDIR:-/tmp}/wayline-sources-XXXXXX")"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL ($case_name): $*" >&2; exit 1; }
names=(geonames highways state_highways more_highways us_atlas)

# unpack ARCHIVE SHA256: the build's unpacking step into $work/out.
unpack() {
  rm -rf "$work/out"
  mkdir -p "$work/out"
  cmake -DARCHIVE="$1" -DSHA256="$2" -DDESTINATION="$work/out" -DNAME="$name" \
    -DSTAMP="$work/out/$name.stamp" -P "$root/cmake/unpack_source.cmake" >"$work/log" 2>&1
}
sum_of() { sed -n "s/^\([0-9a-f]\{64\}\)  $1\.tar\.xz\$/\1/p" "$sources/SHA256SUMS"; }

case "$case_name" in
  sums)
    (cd "$sources" && sha256sum --quiet -c SHA256SUMS) || fail "an archive is not the recorded one"
    for name in "${names[@]}"; do
      sum="$(sum_of "$name")"
      [[ -n "$sum" ]] || fail "no sum of $name.tar.xz"
      grep -qx "    $sum  $name\\.tar\\.xz" "$sources/README.md" ||
        fail "the README does not record $sum for $name.tar.xz"
    done
    ;;

  damaged)
    name=geonames
    sum="$(sum_of "$name")"
    archive="$work/$name.tar.xz"
    cp "$sources/$name.tar.xz" "$archive"
    # One byte changed in the middle of the compressed data.
    at=$(($(stat -c %s "$archive") / 2))
    printf '\x55' | dd of="$archive" bs=1 seek="$at" conv=notrunc status=none
    cmp -s "$archive" "$sources/$name.tar.xz" && printf '\xaa' |
      dd of="$archive" bs=1 seek="$at" conv=notrunc status=none
    unpack "$archive" "$sum" && fail "a damaged archive was unpacked"
    grep -q "is damaged or not the recorded" "$work/log" || { cat "$work/log" >&2; fail "no clear error"; }
    grep -q "recorded is *$sum" "$work/log" || fail "the error does not name the recorded sum"
    [[ ! -e "$work/out/$name.stamp" && ! -e "$work/out/$name" ]] || fail "something was unpacked"
    unpack "$sources/$name.tar.xz" "$sum" || { cat "$work/log" >&2; fail "the recorded archive was refused"; }
    [[ -f "$work/out/$name.stamp" ]] || fail "no stamp"
    # A build pointed at another copy of the table (WAYLINE_GEONAMES_TABLE)
    # unpacks none of its own to compare with.
    if [[ -e "$build/sources/$name.stamp" ]]; then
      cmp -s "$work/out/$name/US.txt" "$build/sources/$name/US.txt" ||
        fail "US.txt is not the build's"
    fi
    ;;

  reproduce)
    for name in geonames highways more_highways us_atlas; do
      [[ -d "$build/sources/$name" ]] || { echo "SKIP: $name is not unpacked in $build"; exit 77; }
      "$root/scripts/pack_source" --out "$work/packed" "$name" "$build/sources/$name" 2026-08-22 \
        >"$work/log" 2>&1 || { cat "$work/log" >&2; fail "pack_source $name failed"; }
      cmp "$work/packed/$name.tar.xz" "$sources/$name.tar.xz" ||
        fail "$name.tar.xz is made otherwise from the same files"
    done
    ;;

  *) fail "no such case" ;;
esac
echo "PASS ($case_name)"
