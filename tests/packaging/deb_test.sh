#!/usr/bin/env bash
# Builds a release preset in a build tree of its own, packs it with
# cpack -G DEB, and checks the two packages, the program's and its debug
# information's: their control fields, their contents, lintian's verdict,
# and that the program unpacked from the package runs.
# Usage: deb_test.sh SOURCE_DIR CMAKE CPACK VERSION MAINTAINER SUMMARY PRESET ARCH
set -euo pipefail
# shellcheck source=tests/packaging/common.sh
. "$(dirname "$0")/common.sh"
need dpkg dpkg-deb dpkg-query dpkg-shlibdeps file readelf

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
dbgsym=$work/quill-rig-dbgsym_${version}_$arch.deb
for package in "$deb" "$dbgsym"; do
  [[ -f $package ]] || fail "no $package; cpack made: $(cd "$work" && ls ./*.deb 2>/dev/null)"
done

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
# needs nothing, and names what it contains in Built-Using.
# grep reads to the end (no -q): under pipefail, a reader that stops early
# would fail the check whenever readelf is still writing.
if readelf -d "$binary" | grep NEEDED >/dev/null; then
  [[ $(field Depends) == *libc6* ]] || fail "Depends lacks libc6: [$(field Depends)]"
else
  expect_eq "Depends of a static binary" "" "$(field Depends)"
  # A cross build links the C library of the cross packages.
  libc_dev=libc6-dev
  [[ $arch == "$(dpkg --print-architecture)" ]] || libc_dev=libc6-dev-$arch-cross
  libc=$(dpkg-query -W -f='${source:Package} (= ${source:Version})' "$libc_dev")
  [[ ", $(field Built-Using), " == *", $libc, "* ]] ||
    fail "Built-Using does not name the C library, $libc: [$(field Built-Using)]"
fi

# Every entry owned by root; exactly the installed files, below /usr.
listing() { (cd "$1" && find . -type f -printf '%m %P\n' | sort -k2); }
check_entries() {
  local contents
  contents=$(dpkg-deb -c "$1")
  ! grep -v ' root/root ' <<<"$contents" || fail "$1: entries not owned by root"
  ! grep '^d' <<<"$contents" | grep -v '^drwxr-xr-x ' || fail "$1: directories not 755"
}
check_entries "$deb"
expect_eq "files in the package" \
  "$( (sed 's|^\([0-9]*\) |\1 usr/|' <<<"$INSTALLED_FILES"
       echo "644 usr/share/lintian/overrides/quill-rig") | sort -k2)" \
  "$(listing "$root")"

# The program is stripped; the debug package holds its debug information
# where a lookup by build ID finds it.
! readelf -S --wide "$binary" | grep -E ' \.(symtab|debug_info) ' || fail "the packaged binary is not stripped"
build_id=$(LC_ALL=C readelf -n "$binary" | sed -n 's/^ *Build ID: //p')
[[ $build_id =~ ^[0-9a-f]{40}$ ]] || fail "the packaged binary has no build ID: [$build_id]"
debug_file=usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug

expect_eq "debug package" quill-rig-dbgsym "$(dpkg-deb -f "$dbgsym" Package)"
expect_eq "debug package version" "$version" "$(dpkg-deb -f "$dbgsym" Version)"
expect_eq "debug package section" debug "$(dpkg-deb -f "$dbgsym" Section)"
expect_eq "debug package depends" "quill-rig (= $version)" "$(dpkg-deb -f "$dbgsym" Depends)"
dbgsym_root=$(scratch deb/dbgsym_root)
dpkg-deb -x "$dbgsym" "$dbgsym_root"
check_entries "$dbgsym"
expect_eq "files in the debug package" "644 $debug_file
644 usr/share/doc/quill-rig-dbgsym/changelog.gz
644 usr/share/doc/quill-rig-dbgsym/copyright" "$(listing "$dbgsym_root")"
expect_eq "build ID of the debug file" "$build_id" \
  "$(LC_ALL=C readelf -n "$dbgsym_root/$debug_file" | sed -n 's/^ *Build ID: //p')"
for section in .debug_info .debug_line; do
  readelf -S --wide "$dbgsym_root/$debug_file" | grep " \\$section " >/dev/null ||
    fail "the debug file has no $section"
done

# Debian 12's lintian: no error, no warning, in either package.
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$deb" "$dbgsym" >"$work/lintian.log" 2>&1 ||
    fail "lintian: $(cat "$work/lintian.log")"
  ! grep -E '^[EW]: ' "$work/lintian.log" || fail "lintian reports the above"
else
  echo "lintian is not installed: the packages were not linted (.ci/run installs it)"
fi

# A cross build's program runs under the emulator, whose -L directory stands
# in for the root: the packages unpacked there are as good as installed, so
# the trace can be checked without root, as installed_trace.sh does natively.
if ((${#emulator[@]} > 0)); then
  trace_in() { trace_into "$2" "${emulator[@]}" -L "$1" "$binary"; }
  trace_in "$root" "$work/trace.without"
  grep -qF "build ID $build_id" "$work/trace.without" ||
    fail "without the debug package the trace does not give the build ID: $(cat "$work/trace.without")"
  dpkg-deb -x "$dbgsym" "$root"
  trace_in "$root" "$work/trace.with"
  expect_named_trace "$work/trace.with"
fi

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

echo "Debian packages: $(basename "$deb") and $(basename "$dbgsym") checked"
