#!/usr/bin/env bash
# Builds the Debian packages twice, from copies of the source tree in two
# differently named directories, a while apart, as the README says and with
# nothing set by hand, and fails unless the packages are bit-identical. The
# second build leaves the tests out (nocheck), which must not change the
# packages either. The first build's packages stay in WORK_DIR/first.
# Usage: reproducible.sh [WORK_DIR]   (default: a temporary directory, removed after)
set -euo pipefail
# shellcheck source=tests/packaging/common.sh
. "$(dirname "$0")/common.sh"

if [[ $# -gt 0 ]]; then
  mkdir -p "$1"
  work=$(cd "$1" && pwd)
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
unset SOURCE_DATE_EPOCH

build=$(dirname "$0")/build_packages.sh
bash "$build" "$work/first"
sleep 2  # so that any time stamp taken from the clock differs
bash "$build" "$work/second.elsewhere" -Pnocheck

cd "$work/first"
shopt -s nullglob
packages=(./*.deb)
((${#packages[@]} > 0)) || fail "no package was built"
for deb in "${packages[@]}"; do
  cmp "$deb" "$work/second.elsewhere/$deb" || fail "$deb differs between the two builds"
done
echo "reproducible:" "${packages[@]}"
