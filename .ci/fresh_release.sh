#!/usr/bin/env bash
# Usage: bash .ci/fresh_release.sh RELEASE [COMMAND...]   (as root)
#
# Tries the tree's committed HEAD as a new user of Debian RELEASE (bookworm,
# trixie) would: in a fresh minimal system from the mirror this machine's
# apt sources name, runs the apt-get line and the two commands of the
# README's Quick start as written there, then each COMMAND in the tree.
# Leaves build/fresh-RELEASE/tests, each dev test's name and outcome, for
# comparison with another release's, and LastTest.log beside it.
set -euo pipefail
release=${1:?usage: fresh_release.sh RELEASE [COMMAND...]}
shift
src=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=.ci/minimal_system.sh
. "$src/.ci/minimal_system.sh"
out=$src/build/fresh-$release
rm -rf "$out"

# The Quick start's indented lines: the apt-get line, then the two commands.
mapfile -t quick_start < <(git -C "$src" show HEAD:README.md |
                           awk '/^## / { q = ($0 == "## Quick start") } q && sub(/^    /, "")')
if [[ ${#quick_start[@]} != 3 || ${quick_start[0]} != "apt-get "* ]]; then
  echo "README.md: the Quick start no longer holds an apt-get line and two commands" >&2
  exit 1
fi

mirror=$(apt_mirror)
if [[ -z $mirror ]]; then
  echo "no source in /etc/apt/sources.list.d/ names $(. /etc/os-release && echo "$VERSION_CODENAME")" >&2
  exit 1
fi

work=$(mktemp -d -p "${TMPDIR:-/var/tmp}" "quill_rig-$release.XXXXXX")
root=$work/root
# Where the tree is checked out in the new system, below its root.
tree=usr/local/src/quill_rig
# On every way out: keep the log, unmount whatever is mounted below the
# chroot (debootstrap's own mounts too), and delete it only once nothing is.
cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  if [[ -r $root/$tree/build/dev/Testing/Temporary/LastTest.log ]]; then
    mkdir -p "$out" && cp "$root/$tree/build/dev/Testing/Temporary/LastTest.log" "$out/"
  fi
  # What still runs would keep the mounts busy, make new ones or write
  # while the tree is deleted: each step still running (a process group of
  # its own), and whatever left it but runs in the chroot.
  local targets=() p i
  for p in $(jobs -p); do targets+=("-$p"); done
  for p in /proc/[0-9]*; do
    if [[ $(readlink "$p/root" 2>/dev/null) == "$root" ]]; then targets+=("${p#/proc/}"); fi
  done
  if [[ ${#targets[@]} -gt 0 ]]; then
    kill -KILL -- "${targets[@]}" 2>/dev/null || true
    for ((i = 0; i < 50; i++)); do
      kill -0 -- "${targets[@]}" 2>/dev/null || break
      sleep 0.1
    done
  fi
  remove_system "$work" || exit 1
  echo "== $release: removed ($((SECONDS - step_start)) s in all)"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

step_start=$SECONDS
step() {
  echo "== $release: $* ($((SECONDS - step_start)) s so far)"
}

step "debootstrap --variant=minbase $release from $mirror"
setsid debootstrap --variant=minbase "$release" "$root" "$mirror" >"$work/debootstrap.log" 2>&1 &
wait $! || { tail -n 30 "$work/debootstrap.log" >&2; exit 1; }
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
git clone -q --no-checkout "$src" "$root/$tree"
git -C "$root/$tree" checkout -q --detach "$(git -C "$src" rev-parse HEAD)"

# Each step enters the new system as its own root: in mount and PID
# namespaces of its own, with /proc, /sys and a /dev of its own (not the
# host's bound in) mounted there, the root pivoted to the new system and the
# host's detached. So the host never sees those mounts, and they go, with
# every process of the step, when the step ends or unshare is killed; and
# the tests meet a real root (a chroot's cannot make user namespaces).
mkdir "$root/.host"
enter='
  root=$1
  shift
  mount --bind "$root" "$root"
  mount_own_system "$root"
  cd "$root"
  pivot_root . .host
  exec /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin /bin/sh -c "umount -l /.host && exec \"\$@\"" sh "$@"'
enter="$(declare -f mount_own_system)
$enter"

# A root shell of the new system, as CI runs: no terminal (so apt asks
# nothing) and no standard input. Each step runs in the background in a
# process group of its own, so that a signal ends the script at once and the
# cleanup can end the step. With a second argument, the output is also kept
# in that file of the new system.
in_chroot() {
  local command="cd /$tree && $1"
  [[ -z ${2-} ]] || command="{ $command; } | tee $2"
  setsid unshare --mount --propagation private --pid --fork --kill-child bash -euo pipefail -c "$enter" \
    enter "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    CI=true DEBIAN_FRONTEND=noninteractive bash -euo pipefail -c "$command" </dev/null &
  wait $!
}
step "${quick_start[0]}"
in_chroot "${quick_start[0]}"
step "${quick_start[1]}"
in_chroot "${quick_start[1]}"
# The test command: its output says which tests ran and which were skipped.
step "${quick_start[2]}"
in_chroot "${quick_start[2]}" /tmp/tests.log
for command; do
  step "$command"
  in_chroot "$command"
done
step "done"

mkdir -p "$out"
bash "$src/.ci/test_outcomes.sh" "$root/tmp/tests.log" >"$out/tests"
