#!/usr/bin/env bash
# Installs the packages built in DIR into this system with dpkg, checks the
# stack trace of the installed program with and without the debug package,
# and removes both again. It changes the system, so it needs root and is
# meant for throw-away machines: CI runs it. With --installed, both packages
# are installed already (the autopkgtest's testbed): the debug package is
# removed for the second half and not put back.
# Usage: installed_trace.sh DIR | --installed
# Packages of another architecture (arm64 on amd64) run under the emulator
# that QUILL_RIG_EMULATOR names, e.g. QUILL_RIG_EMULATOR=qemu-aarch64-static.
set -euo pipefail
# shellcheck source=tests/packaging/common.sh
. "$(dirname "$0")/common.sh"
need dpkg readelf
[[ $(id -u) == 0 ]] || skip "installing packages needs root"

dir=${1:?no package directory given}
work=$(mktemp -d)
if [[ $dir == --installed ]]; then
  trap 'rm -rf "$work"' EXIT
  for package in quill-rig quill-rig-dbgsym; do
    dpkg -s "$package" >/dev/null 2>&1 || fail "$package is not installed"
  done
else
  deb=$(echo "$dir"/quill-rig_*.deb) dbgsym=$(echo "$dir"/quill-rig-dbgsym_*.deb)
  [[ -f $deb && -f $dbgsym ]] || fail "no packages in $dir"
  ! dpkg -s quill-rig >/dev/null 2>&1 || fail "quill-rig is installed already; it is left alone"
  trap 'dpkg -r quill-rig-dbgsym quill-rig >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
  dpkg -i "$deb" "$dbgsym" >"$work/dpkg.log" 2>&1 || fail "dpkg -i: $(cat "$work/dpkg.log")"
fi
build_id=$(LC_ALL=C readelf -n /usr/bin/quill_rig | sed -n 's/^ *Build ID: //p')

# trace FILE: the trace of the installed program's abnormal stop, in FILE.
trace() {
  trace_into "$1" "${emulator[@]}" /usr/bin/quill_rig
  head -n 1 "$1" | grep -q "^thread 'main' stopped abnormally: not yet implemented, at src/main\.cc:" ||
    fail "the report line is not first: $(cat "$1")"
}

# With the debug package: function names and source lines, found by build ID.
trace "$work/with"
expect_named_trace "$work/with"

# Without it: the frames still, as addresses, with the build ID to look them
# up by later.
dpkg -r quill-rig-dbgsym >"$work/dpkg.log" 2>&1 || fail "dpkg -r: $(cat "$work/dpkg.log")"
trace "$work/without"
grep -qE '^ +[0-9]+: 0x[0-9a-f]+$' "$work/without" ||
  fail "no frame as an address under the heading: $(cat "$work/without")"
grep -qF "$build_id" "$work/without" || fail "the trace does not give the build ID $build_id: $(cat "$work/without")"

echo "installed packages: the trace names functions and lines with the debug package, addresses and the build ID without"
