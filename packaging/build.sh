#!/usr/bin/env bash
# Builds the Debian packages with dpkg-buildpackage; they land in DIR.
#
#   packaging/build.sh binary DIR [OPTION...]   binary packages, from a copy of
#       the working tree in DIR/quill-rig; OPTIONs go to dpkg-buildpackage after
#       -us -uc -b, e.g. --host-arch arm64 -Pcross,nocheck
#   packaging/build.sh source DIR [OPTION...]   the source package of the
#       committed tree (git archive makes the upstream tarball); OPTIONs
#       instead of -S, e.g. -Pnocheck for the binary packages as well
#   packaging/build.sh twice DIR                binary packages twice, in
#       DIR/first and DIR/second.elsewhere, a while apart, the second time
#       without the tests: fails unless they are bit-identical
#
# The nocheck profile leaves the tests out, and sets the option of that name.
# DIR is made if missing. A DIR this script made before (it holds the file
# .made-by-packaging-build) is emptied for the new build; any other DIR must be
# empty: the script deletes nothing it did not make. Each build's log is
# DIR/build.log.
set -euo pipefail

fail() {
  printf 'packaging/build.sh: %s\n' "$*" >&2
  exit 1
}
usage() { fail "usage: build.sh binary|source|twice DIR [OPTION...]"; }

src=$(cd "$(dirname "$0")/.." && pwd)
marker=.made-by-packaging-build

# check_dir DIR: fails unless DIR is missing, empty or this script's own.
check_dir() {
  local dir=$1
  if [[ -e $dir && ! -d $dir ]]; then
    fail "$dir is not a directory"
  elif [[ -d $dir && -n $(ls -A "$dir") && ! -f $dir/$marker ]]; then
    fail "$dir holds files this script did not make: give a new or empty directory"
  fi
}

# fresh_dir DIR: an empty DIR of this script's own, or failure.
fresh_dir() {
  local dir=$1
  check_dir "$dir"
  # Below DIR only, and only once the check has passed.
  [[ ! -d $dir ]] || find "$dir" -mindepth 1 -delete
  mkdir -p "$dir"
  echo "Made by packaging/build.sh, which empties this directory for its next build." >"$dir/$marker"
}

# build DIR WHERE OPTION...: dpkg-buildpackage OPTION... in DIR/WHERE, its log
# in DIR/build.log.
build() {
  local dir=$1 where=$2
  shift 2
  local options=" $* "
  if [[ $options == *" -P"*nocheck* || $options == *" --build-profiles="*nocheck* ]]; then
    export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }nocheck"
  fi
  (cd "$dir/$where" && dpkg-buildpackage -us -uc "$@") >"$dir/build.log" 2>&1 ||
    fail "dpkg-buildpackage $*: $(tail -n 30 "$dir/build.log")"
}

binary() {
  local dir=$1
  shift
  fresh_dir "$dir"
  mkdir "$dir/quill-rig"
  tar -C "$src" --exclude=./build --exclude=./.git -cf - . | tar -C "$dir/quill-rig" -xf -
  build "$dir" quill-rig -b "$@"
  echo "built: $(cd "$dir" && echo ./*.deb)"
}

source_package() {
  local dir=$1 version upstream
  shift
  (($# > 0)) || set -- -S
  need git
  fresh_dir "$dir"
  version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
  upstream=${version%-*}
  git clone -q "$src" "$dir/quill-rig-$upstream"
  git -C "$dir/quill-rig-$upstream" archive --prefix="quill-rig-$upstream/" \
    -o "../quill-rig_$upstream.orig.tar.gz" HEAD
  build "$dir" "quill-rig-$upstream" "$@"
  echo "source package: $(cd "$dir" && echo ./*.dsc)"
}

twice() {
  local dir=$1 deb
  fresh_dir "$dir"
  unset SOURCE_DATE_EPOCH
  binary "$dir/first"
  sleep 2  # so that any time stamp taken from the clock differs
  binary "$dir/second.elsewhere" -Pnocheck
  shopt -s nullglob
  local packages=("$dir"/first/*.deb)
  ((${#packages[@]} > 0)) || fail "no package was built"
  for deb in "${packages[@]}"; do
    cmp "$deb" "$dir/second.elsewhere/${deb##*/}" || fail "${deb##*/} differs between the two builds"
  done
  echo "reproducible:" "${packages[@]##*/}"
}

(($# >= 2)) || usage
mode=$1 dir=$2
shift 2
check_dir "$dir"
need() {
  local tool
  for tool; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
  done
}
need dpkg-buildpackage dpkg-parsechangelog
case $mode in
  binary) binary "$dir" "$@" ;;
  source) source_package "$dir" "$@" ;;
  twice) (($# == 0)) || usage; twice "$dir" ;;
  *) usage ;;
esac
