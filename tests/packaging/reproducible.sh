#!/usr/bin/env bash
# Builds the Debian packages twice, from copies of the source tree in two
# differently named directories, a while apart, each as the README says and
# with nothing set by hand, and fails unless the packages are bit-identical.
# Usage: reproducible.sh [WORK_DIR]   (default: a temporary directory, removed after)
set -euo pipefail
# shellcheck source=tests/packaging/common.sh
. "$(dirname "$0")/common.sh"
need cmake cpack

src=$(cd "$(dirname "$0")/../.." && pwd)
if [[ $# -gt 0 ]]; then
  work=$1
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
unset SOURCE_DATE_EPOCH

build() {
  local tree=$1 log=$1.log
  rm -rf "$tree"
  mkdir -p "$tree"
  tar -C "$src" --exclude=./build --exclude=./.git -cf - . | tar -C "$tree" -xf -
  (cd "$tree" && cmake --workflow --preset release) >"$log" 2>&1 ||
    fail "building the packages in $tree failed: $(tail -n 30 "$log")"
}

build "$work/first"
sleep 2  # so that any time stamp taken from the clock differs
build "$work/second.elsewhere"

cd "$work/first/build/release"
shopt -s nullglob
packages=(./*.deb)
((${#packages[@]} > 0)) || fail "no package was built"
for deb in "${packages[@]}"; do
  cmp "$deb" "$work/second.elsewhere/build/release/$deb" ||
    fail "$deb differs between the two builds"
done
echo "reproducible:" "${packages[@]}"
