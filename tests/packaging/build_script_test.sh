#!/usr/bin/env bash
# packaging/build.sh deletes nothing it did not make: given a directory that
# holds anything else (a checkout of the tree among it), it refuses before
# touching it (and before it looks for the build tools), and a file in DIR's
# place stays a file.
# Usage: build_script_test.sh BUILD_SCRIPT
set -euo pipefail
# shellcheck source=tests/packaging/common.sh
. "$(dirname "$0")/common.sh"

script=${1:?no build script given}
work=$(scratch build_script)

# refused MODE DIR: build.sh MODE DIR exits 1 with its message, before a build.
refused() {
  local status=0
  bash "$script" "$1" "$2" >"$work/out" 2>"$work/err" || status=$?
  expect_eq "exit status of build.sh $1 on $2" 1 "$status"
  grep -q '^packaging/build.sh: ' "$work/err" || fail "build.sh $1 $2 reported: $(cat "$work/err")"
  [[ ! -e $2/build.log ]] || fail "build.sh $1 started a build in $2"
}

mkdir -p "$work/dir/tree/.git" "$work/dir/tree/src"
echo keep >"$work/dir/notes.txt"
echo keep >"$work/dir/tree/src/main.cc"
echo keep >"$work/file"
for mode in binary source twice; do
  refused "$mode" "$work/dir"
  refused "$mode" "$work/file"
done
expect_eq "files left in the directory" "dir/notes.txt
dir/tree/src/main.cc
file" "$(cd "$work" && find dir file -type f | sort)"
expect_eq "the unrelated file" keep "$(cat "$work/dir/notes.txt")"

# A hidden file alone makes a directory not empty, too.
mkdir "$work/hidden"
echo keep >"$work/hidden/.profile"
refused binary "$work/hidden"
[[ -f $work/hidden/.profile ]] || fail "build.sh deleted a hidden file"

echo "packaging/build.sh refuses directories and files it did not make"
