#!/usr/bin/env bash
# cmake --install puts exactly the expected files, with the expected modes,
# under the prefix: staged through DESTDIR with prefix /usr, and straight
# into another prefix. Leaves the staged tree for the completion loading test.
# Also stages prefix /usr/local below LOCAL_STAGE_DIR. The build's
# uninstall.cmake undoes each install to one of two prefixes, and only that
# one. LICENSE is 0 when the build installs no licence (the Debian package's).
# Usage: install_test.sh CMAKE BUILD_DIR STAGE_DIR LOCAL_STAGE_DIR LICENSE
set -euo pipefail
# shellcheck source=tests/packaging/common.sh
. "$(dirname "$0")/common.sh"

cmake=$1 build=$2 stage=${3:?no staging directory given} local_stage=${4:?no staging directory given}
license=${5:?LICENSE not given}
dir=$(scratch install)
rm -rf "$stage" "$local_stage"
expected=$INSTALLED_FILES
((license)) || expected=$(grep -v ' share/doc/quill-rig/LICENSE$' <<<"$expected")
elsewhere=${expected/zsh\/vendor-completions/zsh\/site-functions}

# The mode and path of every file below ROOT, and that nothing else is there.
listing() {
  (cd "$1" && find . -type f -printf '%m %P\n' | sort -k2)
  (cd "$1" && find . ! -type f ! -type d -printf 'not a file: %P\n')
}

DESTDIR=$stage "$cmake" --install "$build" --prefix /usr >"$dir/destdir.log" ||
  fail "install with DESTDIR: $(cat "$dir/destdir.log")"
[[ -d $stage/usr ]] || fail "DESTDIR install did not go below $stage/usr"
expect_eq "files staged below DESTDIR/usr" "$expected" "$(listing "$stage/usr")"
expect_eq "files outside the prefix" "" "$(cd "$stage" && find . -mindepth 1 -maxdepth 1 ! -name usr)"

DESTDIR=$local_stage "$cmake" --install "$build" --prefix /usr/local >"$dir/local.log" ||
  fail "install with DESTDIR and prefix /usr/local: $(cat "$dir/local.log")"
expect_eq "files staged below DESTDIR/usr/local" "$elsewhere" "$(listing "$local_stage/usr/local")"

"$cmake" --install "$build" --prefix "$dir/opt" >"$dir/prefix.log" ||
  fail "install with --prefix: $(cat "$dir/prefix.log")"
expect_eq "files below another prefix" "$elsewhere" "$(listing "$dir/opt")"

# gzip -9n: no file name and no time stamp in the header (flags 0, mtime 0).
expect_eq "gzip header of the manual page" "1f 8b 08 00 00 00 00 00" \
  "$(od -An -tx1 -N8 "$stage/usr/share/man/man1/quill_rig.1.gz" | xargs)"

# Two prefixes, as /usr/local and ~/.local are, beside directories that
# were there before: removing either install takes away its files and the
# directories it made, and nothing else. The second is named relative to
# the working directory, as both commands take it.
root=$dir/two
mkdir -p "$root/usr/local/bin" "$root/usr/local/share/man/man1" "$root/home"
touch "$root/usr/local/share/man/man1/other.1.gz"
tree() { (cd "$root" && find . -mindepth 1 -printf '%y %P\n' | sort -k2); }
before=$(tree)
where() { if [[ $1 == usr/* ]]; then echo "$root/$1"; else echo "${root#"$PWD"/}/$1"; fi; }
for prefix in usr/local home/.local usr/local; do  # the second time over the first
  "$cmake" --install "$build" --prefix "$(where "$prefix")" >"$dir/two.log" ||
    fail "install into $prefix: $(cat "$dir/two.log")"
done
both=$(tree)
removes() {
  "$cmake" -P "$build/uninstall.cmake" "$(where "$1")" >"$dir/uninstall.log" 2>&1 ||
    fail "removal from $1: $(cat "$dir/uninstall.log")"
}
removes usr/local
expect_eq "left after removing usr/local" \
  "$({ grep -v ' usr/' <<<"$both"; grep ' usr/' <<<"$before"; } | sort -k2)" "$(tree)"
removes home/.local
expect_eq "left after removing both" "$before" "$(tree)"
if "$cmake" -P "$build/uninstall.cmake" "$root/usr/local" >"$dir/uninstall.log" 2>&1; then
  fail "a second removal from usr/local succeeded"
fi
# CMake wraps the message's lines.
tr -s ' \n' '  ' <"$dir/uninstall.log" |
  grep -qF "Nothing from this build tree is installed in $root/usr/local" ||
  fail "a second removal did not say that nothing is installed: $(cat "$dir/uninstall.log")"

echo "install tree: as expected"
