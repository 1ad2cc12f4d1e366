#!/usr/bin/env bash
# Checks the Debian packages of one binary build, listed in its .changes
# file: the program's and the debug package that dh_strip made. Their control
# fields, their contents, lintian's verdict on the build; then the program
# unpacked from the package, as the autopkgtest checks it installed (its
# commands, and its trace with and without the debug package). A cross
# build's program runs under the emulator that QUILL_RIG_EMULATOR names.
# Usage: deb_test.sh CHANGES_FILE
set -euo pipefail
# shellcheck source=tests/packaging/common.sh
. "$(dirname "$0")/common.sh"
need dpkg dpkg-deb dpkg-query readelf

src=$(cd "$(dirname "$0")/../.." && pwd)
(($# == 1)) || fail "one .changes file, of a binary build, expected; got $#: $*"
changes=$1
[[ -f $changes ]] || fail "no $changes"
[[ $changes != *_source.changes ]] ||
  fail "$changes is the source package's; give the binary build's (quill-rig_VERSION_ARCH.changes)"
dir=$(dirname "$changes")
changes_field() { sed -n "s/^$1: //p" "$changes"; }
version=$(changes_field Version)
arch=$(changes_field Architecture | tr ' ' '\n' | grep -vx source)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root

deb=$dir/quill-rig_${version}_$arch.deb
dbgsym=$dir/quill-rig-dbgsym_${version}_$arch.deb
for package in "$deb" "$dbgsym"; do
  [[ -f $package ]] || fail "no $package"
done

field() { dpkg-deb -f "$deb" "$1"; }
expect_eq Package quill-rig "$(field Package)"
expect_eq Version "$version" "$(field Version)"
expect_eq Architecture "$arch" "$(field Architecture)"
expect_eq Maintainer "$(changes_field Maintainer)" "$(field Maintainer)"
expect_eq Section utils "$(field Section)"
expect_eq Priority optional "$(field Priority)"
expect_eq "Description synopsis" "Command-line front end of a benchmark tool" \
  "$(field Description | head -n 1)"
extended=$(field Description | tail -n +2)
[[ -n $extended ]] || fail "the description has no extended part"
! grep -n '.\{81\}' <<<"$extended" || fail "description lines longer than 80 columns"

dpkg-deb -x "$deb" "$root"
binary=$root/usr/bin/quill_rig

# A static binary needs no library and names what it contains in Built-Using:
# the source packages of the C library and of the compiler runtime.
# grep reads to the end (no -q): under pipefail, a reader that stops early
# would fail the check whenever readelf is still writing.
! readelf -d "$binary" | grep NEEDED || fail "the packaged program is linked dynamically"
expect_eq "Depends of a static binary" "" "$(field Depends)"
# A cross compiler's own copies, of cross-toolchain-base and gcc-N-cross, are
# named with the sources they were built from.
built_using=$(field Built-Using)
sources=$(tr ',' '\n' <<<"$built_using" | sed -n 's/^ *\([a-z0-9.+-]*\) (= [^)]*)$/\1/p')
grep -qx glibc <<<"$sources" || fail "Built-Using does not name glibc: [$built_using]"
grep -Eqx 'gcc-[0-9]+' <<<"$sources" ||
  fail "Built-Using does not name the compiler's source package: [$built_using]"

# Every entry owned by root; exactly the installed files, below /usr, with
# the copyright file and the changelog from debian/ instead of the licence.
listing() { (cd "$1" && find . ! -type d -printf '%m %P\n' | sort -k2); }
check_entries() {
  local contents
  contents=$(dpkg-deb -c "$1")
  ! grep -v ' root/root ' <<<"$contents" || fail "$1: entries not owned by root"
  ! grep '^d' <<<"$contents" | grep -v '^drwxr-xr-x ' || fail "$1: directories not 755"
}
check_entries "$deb"
expect_eq "files in the package" \
  "$( (grep -v ' share/doc/quill-rig/LICENSE$' <<<"$INSTALLED_FILES" | sed 's|^\([0-9]*\) |\1 usr/|'
       printf '644 usr/share/%s\n' doc/quill-rig/changelog.Debian.gz doc/quill-rig/copyright \
         lintian/overrides/quill-rig) | sort -k2)" \
  "$(listing "$root")"

# The program is stripped; the debug package holds its debug information
# where a lookup by build ID finds it, and says so in its fields.
! readelf -S --wide "$binary" | grep -E ' \.(symtab|debug_info|comment) ' ||
  fail "the packaged binary is not stripped"
build_id=$(LC_ALL=C readelf -n "$binary" | sed -n 's/^ *Build ID: //p')
[[ $build_id =~ ^[0-9a-f]{40}$ ]] || fail "the packaged binary has no build ID: [$build_id]"
debug_file=usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug

dbgsym_field() { dpkg-deb -f "$dbgsym" "$1"; }
expect_eq "debug package" quill-rig-dbgsym "$(dbgsym_field Package)"
expect_eq "debug package source" quill-rig "$(dbgsym_field Source)"
expect_eq "debug package version" "$version" "$(dbgsym_field Version)"
expect_eq "debug package section" debug "$(dbgsym_field Section)"
expect_eq "debug package depends" "quill-rig (= $version)" "$(dbgsym_field Depends)"
expect_eq "debug package build IDs" "$build_id" "$(dbgsym_field Build-Ids)"
expect_eq "debug package made by" debug-symbols "$(dbgsym_field Auto-Built-Package)"
dbgsym_root=$work/dbgsym_root
dpkg-deb -x "$dbgsym" "$dbgsym_root"
check_entries "$dbgsym"
expect_eq "files in the debug package" "644 $debug_file
777 usr/share/doc/quill-rig-dbgsym" "$(listing "$dbgsym_root")"
expect_eq "documentation of the debug package" quill-rig \
  "$(readlink "$dbgsym_root/usr/share/doc/quill-rig-dbgsym")"
expect_eq "build ID of the debug file" "$build_id" \
  "$(LC_ALL=C readelf -n "$dbgsym_root/$debug_file" | sed -n 's/^ *Build ID: //p')"
for section in .debug_info .debug_line; do
  readelf -S --wide "$dbgsym_root/$debug_file" | grep " \\$section " >/dev/null ||
    fail "the debug file has no $section"
done

# No error and no warning on anything the build made.
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$changes" >"$work/lintian.log" 2>&1 ||
    fail "lintian: $(cat "$work/lintian.log")"
  ! grep -E '^[EW]: ' "$work/lintian.log" || fail "lintian reports the above"
else
  lacking lintian
fi

# What the autopkgtest checks of the installed program, here of the unpacked
# one: the packages unpacked side by side are as good as installed.
(cd "$src" && QUILL_RIG_PROGRAM=$binary bash debian/tests/commands) ||
  fail "debian/tests/commands failed on the unpacked program"
bash "$src/tests/packaging/trace_check.sh" "$binary" "$dbgsym_root"

echo "Debian packages: $(basename "$deb") and $(basename "$dbgsym") checked"
