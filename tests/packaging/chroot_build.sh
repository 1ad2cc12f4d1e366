#!/usr/bin/env bash
# Builds the source package in a fresh minimal Debian RELEASE that holds only
# build-essential and the declared Build-Depends, so that a missing one fails
# the build (its tests run, and fail for want of a tool), then runs the
# autopkgtest in that system against the packages it built. The packages and
# logs land in OUT_DIR. Needs root; the mirror is the one this machine's apt
# sources name.
# Usage: chroot_build.sh RELEASE SOURCE_CHANGES OUT_DIR
set -euo pipefail
# shellcheck source=tests/packaging/common.sh
. "$(dirname "$0")/common.sh"
need debootstrap autopkgtest
[[ $(id -u) == 0 ]] || skip "a chroot needs root"

release=${1:?no release given} source_changes=${2:?no source .changes given} out=${3:?no directory given}
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -rf "${out:?}"/*.deb "$out"/*.changes "$out"/*.buildinfo "$out"/*.log

# shellcheck source=.ci/minimal_system.sh
. "$(dirname "$0")/../../.ci/minimal_system.sh"
mirror=$(apt_mirror)
[[ -n $mirror ]] || fail "no apt source names this machine's release"

work=$(mktemp -d -p "${TMPDIR:-/var/tmp}" "quill-rig-$release.XXXXXX")
root=$work/root
# Whatever is mounted below the chroot is unmounted, and the chroot deleted
# only once nothing is.
cleanup() {
  local status=$?
  trap - EXIT
  remove_system "$work" || exit 1
  exit "$status"
}
trap cleanup EXIT

started=$SECONDS
step() { echo "== $release: $1 ($((SECONDS - started)) s so far)"; }
# in_chroot LOG COMMAND: COMMAND in the chroot's root shell, with no terminal
# and no standard input, its output in OUT_DIR/LOG.
in_chroot() {
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    DEBIAN_FRONTEND=noninteractive bash -euo pipefail -c "cd /build && $2" \
    </dev/null >"$out/$1" 2>&1 || fail "$release: $2: $(tail -n 40 "$out/$1")"
}

step "debootstrap --variant=minbase $release from $mirror"
debootstrap --variant=minbase "$release" "$root" "$mirror" >"$out/debootstrap.log" 2>&1 ||
  fail "debootstrap: $(tail -n 30 "$out/debootstrap.log")"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
mount_own_system "$root"

# copy_changes CHANGES DIR: the .changes file and every file it lists.
copy_changes() {
  local from
  from=$(dirname "$1")
  cp "$1" "$2/"
  awk '/^Files:/ { files = 1; next } /^[^ ]/ { files = 0 } files { print $5 }' "$1" |
    while read -r file; do cp "$from/$file" "$2/"; done
}
mkdir -p "$root/build/source"
copy_changes "$source_changes" "$root/build/source"
dsc=source/$(cd "$root/build/source" && echo *.dsc)

step "build-essential and the Build-Depends of $(basename "$dsc")"
in_chroot apt.log "apt-get update -q && apt-get install -y -q --no-install-recommends build-essential &&
  apt-get build-dep -y -q --no-install-recommends ./$dsc"
step "dpkg-buildpackage -us -uc -b, with the tests"
in_chroot build.log "dpkg-source -x ./$dsc package && cd package && dpkg-buildpackage -us -uc -b"
cp "$root"/build/*.deb "$root"/build/*.changes "$root"/build/*.buildinfo "$out/"

step "autopkgtest"
shopt -s nullglob
autopkgtest "$out"/*.deb "$root/build/$dsc" -- chroot "$root" >"$out/autopkgtest.log" 2>&1 ||
  fail "autopkgtest: $(tail -n 40 "$out/autopkgtest.log")"
step "done"
