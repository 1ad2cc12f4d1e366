#!/usr/bin/env bash
# Usage: bash .ci/fresh_system.sh RELEASE DIR SCRIPT [ARG...]   (as root)
#
# Runs SCRIPT, a script of the tree, in a fresh minimal Debian RELEASE
# (bookworm, trixie, or forky: testing) from the mirror that this machine's
# apt uses: the tree's committed HEAD is checked out at
# /usr/local/src/quill_rig there, SCRIPT runs from it as root, with no
# terminal and no standard input, and the directory DIR of this machine (made
# if missing) is /srv/ci there, for what goes in and out. The system is
# removed afterwards, whatever the outcome.
set -euo pipefail
release=${1:?usage: fresh_system.sh RELEASE DIR SCRIPT [ARG...]}
shared=${2:?usage: fresh_system.sh RELEASE DIR SCRIPT [ARG...]}
script=${3:?usage: fresh_system.sh RELEASE DIR SCRIPT [ARG...]}
shift 3
src=$(cd "$(dirname "$0")/.." && pwd)
[[ $(id -u) == 0 ]] || { echo "fresh_system.sh: debootstrap and the namespaces need root" >&2; exit 1; }
git -C "$src" cat-file -e "HEAD:$script" 2>/dev/null ||
  { echo "fresh_system.sh: $script is not a committed file of the tree" >&2; exit 1; }
mkdir -p "$shared"
shared=$(cd "$shared" && pwd)

# The mirror of this machine's own release, as apt reads its sources (either
# format): the first that offers its codename as a suite, not -updates or
# -security.
mirror=$(. /etc/os-release &&
         apt-get indextargets --no-release-info --format '$(TARGET_OF) $(RELEASE) $(REPO_URI)' |
         awk -v suite="$VERSION_CODENAME" '$1 == "deb" && $2 == suite { print $3; exit }')
if [[ -z $mirror ]]; then
  echo "fresh_system.sh: no apt source names $(. /etc/os-release && echo "$VERSION_CODENAME")" >&2
  exit 1
fi

work=$(mktemp -d -p "${TMPDIR:-/var/tmp}" "quill_rig-$release.XXXXXX")
root=$work/root
# Where the tree is checked out in the new system, below its root.
tree=usr/local/src/quill_rig

# Below DIR, deepest first.
mounts_below() { findmnt -rno TARGET | awk -v d="$1/" 'index($0, d) == 1' | sort -r; }
# On every way out: end what still runs, unmount whatever is mounted below
# the system (debootstrap's own mounts), and delete it only once nothing is:
# deleting through a mount would reach the host.
cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  # What still runs would keep the mounts busy, make new ones or write
  # while the tree is deleted: each step still running (a process group of
  # its own), and whatever left it but runs in the system.
  local targets=() p i m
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
  for m in $(mounts_below "$work"); do
    umount -R "$m" 2>/dev/null || true
  done
  if [[ -n $(mounts_below "$work") ]]; then
    echo "still mounted below $work, left in place: $(mounts_below "$work" | tr "\n" " ")" >&2
    exit 1
  fi
  rm -rf --one-file-system "$work"
  echo "== $release: removed ($((SECONDS - started)) s in all)"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# A debootstrap older than forky (Debian 12's) has no script of that name:
# testing is made by the sid script, as debootstrap's own later scripts make it.
scripts=/usr/share/debootstrap/scripts
debootstrap_script=()
if [[ $release == forky && ! -e $scripts/forky ]]; then debootstrap_script=("$scripts/sid"); fi

started=$SECONDS
echo "== $release: debootstrap --variant=minbase $release from $mirror${debootstrap_script[*]:+ ${debootstrap_script[*]}}"
setsid debootstrap --variant=minbase "$release" "$root" "$mirror" "${debootstrap_script[@]}" \
  >"$work/debootstrap.log" 2>&1 &
wait $! || { tail -n 30 "$work/debootstrap.log" >&2; exit 1; }
# Testing's Release file is valid for a week: a snapshot of the mirror
# outlives it, which apt would refuse.
if [[ $release == forky ]]; then
  echo 'Acquire::Check-Valid-Until "false";' >"$root/etc/apt/apt.conf.d/50snapshot-valid-until"
fi
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
git clone -q --no-checkout "$src" "$root/$tree"
git -C "$root/$tree" checkout -q --detach "$(git -C "$src" rev-parse HEAD)"
mkdir -p "$root/.host" "$root/srv/ci"
# The system is removed when the script ends: what dpkg installs there need
# not wait for each file to reach the disk.
echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/quill-rig-ci"

# The script enters the new system as its own root: in mount and PID
# namespaces of its own, with /proc, /sys and a /dev of its own (not the
# host's bound in, so that nothing deleted there reaches the host's devices)
# and DIR bound in, the root pivoted to the new system and the host's
# detached. So the host never sees those mounts, and they go, with every
# process of the script, when it ends or unshare is killed; and the tests
# meet a real root (a chroot's cannot make user namespaces).
enter() {
  local root=$1 shared=$2 node name major minor
  shift 2
  mount --bind "$root" "$root"
  mount -t proc proc "$root/proc"
  mount -t sysfs -o ro sysfs "$root/sys"
  mount -t tmpfs -o mode=755,nosuid,size=1m tmpfs "$root/dev"
  for node in null:1:3 zero:1:5 full:1:7 random:1:8 urandom:1:9 tty:5:0; do
    IFS=: read -r name major minor <<<"$node"
    mknod -m 666 "$root/dev/$name" c "$major" "$minor"
  done
  mkdir "$root/dev/pts" "$root/dev/shm"
  mount -t devpts -o newinstance,ptmxmode=0666,mode=620,gid=5 devpts "$root/dev/pts"
  mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm"
  ln -s pts/ptmx "$root/dev/ptmx"
  ln -s /proc/self/fd "$root/dev/fd"
  ln -s /proc/self/fd/0 "$root/dev/stdin"
  ln -s /proc/self/fd/1 "$root/dev/stdout"
  ln -s /proc/self/fd/2 "$root/dev/stderr"
  mount --bind "$shared" "$root/srv/ci"
  cd "$root"
  pivot_root . .host
  exec /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin /bin/sh -c 'umount -l /.host && exec "$@"' sh "$@"
}

# A root shell of the new system, as CI runs: no terminal (so apt asks
# nothing) and no standard input. It runs in the background in a process
# group of its own, so that a signal ends this script at once and the
# cleanup can end it.
echo "== $release: $script $* (the system made in $((SECONDS - started)) s)"
setsid unshare --mount --propagation private --pid --fork --kill-child \
  bash -euo pipefail -c "$(declare -f enter)"'
enter "$@"' enter "$root" "$shared" \
  /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  CI=true DEBIAN_FRONTEND=noninteractive /bin/sh -c 'cd "$1" && shift && exec bash "$@"' sh "/$tree" \
  "$script" "$@" </dev/null &
wait $!
echo "== $release: $script done ($((SECONDS - started)) s so far)"
