#!/usr/bin/env bash
# Makes the source package as the README says, in a clone of the committed
# tree below DIR: the upstream tarball with git archive, then
# dpkg-buildpackage -S. The .dsc, the tarballs and the .changes land in DIR.
# Options given instead of -S go to dpkg-buildpackage after -us -uc: -Pnocheck
# builds the binary packages as well, without the tests.
# Usage: source_package.sh DIR [OPTION...]
set -euo pipefail
# shellcheck source=tests/packaging/common.sh
. "$(dirname "$0")/common.sh"
need git dpkg-buildpackage dpkg-parsechangelog

src=$(cd "$(dirname "$0")/../.." && pwd)
dir=${1:?no directory given}
shift
(($# > 0)) || set -- -S
# A profile that leaves the tests out asks for the option of the same name.
[[ " $* " != *nocheck* ]] || export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS-} nocheck"
rm -rf "$dir"
mkdir -p "$dir"
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
upstream=${version%-*}
tree=$dir/quill-rig-$upstream
git clone -q "$src" "$tree"
(
  cd "$tree"
  git archive --prefix="quill-rig-$upstream/" -o "../quill-rig_$upstream.orig.tar.gz" HEAD
  dpkg-buildpackage -us -uc "$@"
) >"$dir/build.log" 2>&1 || fail "dpkg-buildpackage $*: $(tail -n 30 "$dir/build.log")"
echo "source package: $(cd "$dir" && echo ./*.dsc)"
