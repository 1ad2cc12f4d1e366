#!/usr/bin/env bash
# Checks the packaged program's stack trace with and without its debug
# information: with the debug file where a lookup by build ID finds it, the
# frames name functions and source lines; without it, they are addresses and
# the trace gives the build ID. Each half runs in a mount namespace of its own
# whose /usr/lib/debug is an empty tmpfs, the one debug file copied in for the
# first, so that nothing on the machine is installed or removed and no other
# debug file is seen. A program of another architecture runs under the
# emulator that QUILL_RIG_EMULATOR names.
# Usage: trace_check.sh PROGRAM DEBUG_ROOT
#   DEBUG_ROOT: where the debug package is unpacked, or / where it is installed
set -euo pipefail
# shellcheck source=tests/packaging/common.sh
. "$(dirname "$0")/common.sh"
need readelf unshare mountpoint

program=${1:?no program given} debug_root=${2:?no debug root given}
build_id=$(LC_ALL=C readelf -n "$program" | sed -n 's/^ *Build ID: //p')
[[ $build_id =~ ^[0-9a-f]{40}$ ]] || fail "$program has no build ID: [$build_id]"
debug_name=.build-id/${build_id:0:2}/${build_id:2}.debug
[[ -f $debug_root/usr/lib/debug/$debug_name ]] || fail "no debug file $debug_root/usr/lib/debug/$debug_name"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$debug_root/usr/lib/debug/$debug_name" "$work/debug"

# Root mounts in a namespace of its own; anyone else where the kernel lets a
# user namespace do so. Its mounts are made private inside it, where a
# chroot, whose / is no mount point, needs make_mounts_private.py (and
# python3) for it.
unshare=(unshare --mount --propagation unchanged)
(($(id -u) == 0)) || unshare+=(--map-root-user)
private=$(cd "$(dirname "$0")" && pwd)/make_mounts_private.py
if ! mountpoint -q /; then
  command -v python3 >/dev/null || skip "/ is no mount point here (a chroot), and python3, which makes its mounts private, is not installed"
fi
# with_debug_dir DEBUG_FILE COMMAND...: COMMAND with a fresh /usr/lib/debug
# that holds DEBUG_FILE under its build ID, or nothing for "".
with_debug_dir() {
  "${unshare[@]}" bash -euc '
    debug=$1 name=$2 work=$3 private=$4
    shift 4
    mount --make-rprivate / 2>/dev/null || python3 "$private"
    if [[ ! -d /usr/lib/debug ]]; then
      # A mount point of its own without touching /usr/lib: an overlay of it.
      overlay=$(mktemp -d -p "$work")
      mkdir "$overlay/upper" "$overlay/work"
      mount -t overlay overlay -o "lowerdir=/usr/lib,upperdir=$overlay/upper,workdir=$overlay/work" /usr/lib
      mkdir /usr/lib/debug
    fi
    mount -t tmpfs -o mode=755 tmpfs /usr/lib/debug
    if [[ -n $debug ]]; then
      mkdir -p "/usr/lib/debug/${name%/*}"
      cp "$debug" "/usr/lib/debug/$name"
    fi
    exec "$@"' with_debug_dir "$1" "$debug_name" "$work" "$private" "${@:2}"
}

# trace FILE DEBUG_FILE: the abnormal stop's trace, its report line first.
trace() {
  with_debug_dir "$2" bash -c '. "$1" && trace_into "$2" "${@:3}"' trace \
    "$(dirname "$0")/common.sh" "$1" "${emulator[@]}" "$program" ||
    fail "the abnormal stop was not as expected: $(cat "$1")"
  head -n 1 "$1" | grep -q "^thread 'main' stopped abnormally: not yet implemented, at src/main\.cc:" ||
    fail "the report line is not first: $(cat "$1")"
}

trace "$work/with" "$work/debug"
expect_named_trace "$work/with"

trace "$work/without" ""
grep -qE '^ +[0-9]+: 0x[0-9a-f]+$' "$work/without" ||
  fail "no frame as an address under the heading: $(cat "$work/without")"
grep -qF "build ID $build_id" "$work/without" ||
  fail "the trace does not give the build ID $build_id: $(cat "$work/without")"

echo "trace: functions and lines with the debug file, addresses and the build ID without"
