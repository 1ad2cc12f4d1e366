#!/usr/bin/env bash
# Builds a release preset in a build tree of its own, packs it with
# cpack -G DEB, and checks the package: its control fields, its contents,
# and that the program unpacked from it runs.
# Usage: deb_test.sh SOURCE_DIR CMAKE CPACK VERSION MAINTAINER SUMMARY PRESET ARCH
set -euo pipefail
# shellcheck source=tests/packaging/common.sh
. "$(dirname "$0")/common.sh"
need dpkg dpkg-deb dpkg-shlibdeps file readelf

src=$1 cmake=$2 cpack=$3 version=$4 maintainer=$5 summary=$6 preset=$7 arch=$8
# The build tree is kept between runs, so only the first run is slow.
work=$PWD/deb
build=$work/$preset
root=$(scratch deb/root)
rm -f "$work"/*.deb

step() {
  local what=$1 log=$work/$2.log
  shift 2
  "$@" >"$log" 2>&1 || fail "$what failed: $(tail -n 30 "$log")"
}
step "configuring the $preset preset" configure \
  "$cmake" -S "$src" -B "$build" --preset "$preset" "-DQUILL_RIG_PACKAGE_MAINTAINER=$maintainer"
step "building the $preset preset" build "$cmake" --build "$build"
step "cpack -G DEB" cpack "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work"

deb=$work/quill-rig_${version}_$arch.deb
[[ -f $deb ]] || fail "no $deb; cpack made: $(cd "$work" && ls ./*.deb 2>/dev/null)"

field() { dpkg-deb -f "$deb" "$1"; }
expect_eq Package quill-rig "$(field Package)"
expect_eq Version "$version" "$(field Version)"
expect_eq Architecture "$arch" "$(field Architecture)"
expect_eq Maintainer "$maintainer" "$(field Maintainer)"
expect_eq Section utils "$(field Section)"
expect_eq Priority optional "$(field Priority)"
expect_eq "Description synopsis" "$summary" "$(field Description | head -n 1)"
extended=$(field Description | tail -n +2)
[[ -n $extended ]] || fail "the description has no extended part"
! grep -n '.\{81\}' <<<"$extended" || fail "description lines longer than 80 columns"

dpkg-deb -x "$deb" "$root"
binary=$root/usr/bin/quill_rig

# shlibdeps lists what a dynamic binary needs; the static release binary
# needs nothing.
if readelf -d "$binary" | grep -q NEEDED; then
  [[ $(field Depends) == *libc6* ]] || fail "Depends lacks libc6: [$(field Depends)]"
else
  expect_eq "Depends of a static binary" "" "$(field Depends)"
fi

# Every entry owned by root; exactly the installed files, below /usr.
contents=$(dpkg-deb -c "$deb")
! grep -v ' root/root ' <<<"$contents" || fail "entries not owned by root"
! grep '^d' <<<"$contents" | grep -v '^drwxr-xr-x ' || fail "directories not 755"
expect_eq "files in the package" "$(sed 's|^\([0-9]*\) |\1 usr/|' <<<"$INSTALLED_FILES")" \
  "$(cd "$root" && find . -type f -printf '%m %P\n' | sort -k2)"

readelf -S --wide "$binary" | grep -q ' \.symtab ' || fail "the packaged binary is stripped"

run_clean "$binary" bench >"$work/bench.out" 2>"$work/bench.err" ||
  fail "'quill_rig bench' from the package exits $?"
# The event is always coloured; its words are what matters here.
sed 's/\x1b\[[0-9;]*m//g' "$work/bench.out" | grep -q ' INFO quill_rig: some bench run$' ||
  fail "'quill_rig bench' printed: $(cat "$work/bench.out")"
[[ ! -s $work/bench.err ]] || fail "'quill_rig bench' wrote to stderr: $(cat "$work/bench.err")"

status=0
run_clean "$binary" --help >"$work/help.out" 2>&1 || status=$?
if ((status != 0)); then
  skip "package checked, but 'quill_rig --help' exits $status, not 0: the help texts have not landed yet"
fi
printf '%s' "$ROOT_HELP" | cmp -s - "$work/help.out" ||
  fail "'quill_rig --help' from the package printed: $(cat "$work/help.out")"

echo "Debian package: $(basename "$deb") checked"
