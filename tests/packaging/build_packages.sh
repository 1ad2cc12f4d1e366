#!/usr/bin/env bash
# Builds the Debian packages with dpkg-buildpackage from a copy of the source
# tree in DIR/quill-rig (a build leaves its files in the tree and the
# packages beside it), so the packages land in DIR. Options go to
# dpkg-buildpackage, after -us -uc -b: --host-arch arm64 -Pcross,nocheck for
# arm64's. The log is DIR/build.log.
# Usage: build_packages.sh DIR [OPTION...]
set -euo pipefail
# shellcheck source=tests/packaging/common.sh
. "$(dirname "$0")/common.sh"
need dpkg-buildpackage

src=$(cd "$(dirname "$0")/../.." && pwd)
dir=${1:?no directory given}
shift
rm -rf "$dir"
mkdir -p "$dir/quill-rig"
tar -C "$src" --exclude=./build --exclude=./.git -cf - . | tar -C "$dir/quill-rig" -xf -
# A profile that leaves the tests out asks for the option of the same name.
[[ " $* " != *nocheck* ]] || export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS-} nocheck"
(cd "$dir/quill-rig" && dpkg-buildpackage -us -uc -b "$@") >"$dir/build.log" 2>&1 ||
  fail "dpkg-buildpackage $* failed: $(tail -n 30 "$dir/build.log")"
echo "built: $(cd "$dir" && echo ./*.deb)"
