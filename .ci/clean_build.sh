#!/usr/bin/env bash
# Usage: bash .ci/clean_build.sh SOURCE_CHANGES
# Run by .ci/run in a fresh Debian system (.ci/fresh_system.sh), from the
# tree: builds the source package that SOURCE_CHANGES lists with only
# build-essential and the declared Build-Depends installed, so that a missing
# one fails the build (its tests run, and fail for want of a tool), then runs
# the autopkgtest here against the packages it built. The packages and the
# logs land in /srv/ci/built.
set -euo pipefail
changes=${1:?usage: clean_build.sh SOURCE_CHANGES}
out=/srv/ci/built
mkdir -p "$out"
rm -f "$out"/*.deb "$out"/*.changes "$out"/*.buildinfo "$out"/*.log
dsc=$(dirname "$changes")/$(awk '/^Files:/ { files = 1; next } /^[^ ]/ { files = 0 }
                                 files && $5 ~ /[.]dsc$/ { print $5 }' "$changes")
[[ -f $dsc ]] || { echo "clean_build.sh: $changes lists no .dsc beside it" >&2; exit 1; }

# logged LOG COMMAND...: COMMAND, its output in $out/LOG, shown on failure.
logged() {
  local log=$out/$1
  shift
  "$@" >>"$log" 2>&1 || { tail -n 40 "$log" >&2; echo "clean_build.sh: $* failed" >&2; exit 1; }
}
echo "== at ${SECONDS} s: build-essential and the Build-Depends of ${dsc##*/}"
logged apt.log apt-get update -q
logged apt.log apt-get install -y -q --no-install-recommends build-essential
logged apt.log apt-get build-dep -y -q --no-install-recommends "$dsc"
echo "== at ${SECONDS} s: dpkg-buildpackage -us -uc -b, with the tests"
build=/var/tmp/clean-build
mkdir -p "$build"
logged build.log dpkg-source -x "$dsc" "$build/package"
logged build.log sh -c "cd $build/package && dpkg-buildpackage -us -uc -b"
cp "$build"/*.deb "$build"/*.changes "$build"/*.buildinfo "$out/"

echo "== at ${SECONDS} s: autopkgtest"
logged apt.log apt-get install -y -q --no-install-recommends autopkgtest
logged autopkgtest.log autopkgtest "$out"/*.deb "$dsc" -- null
awk '/@@@@ summary$/ { s = 1; next } s && /^autopkgtest / { exit } s' "$out/autopkgtest.log"
