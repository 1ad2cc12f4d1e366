#!/usr/bin/env bash
# Usage: bash tools/regenerate_startup_orders.sh [RELEASE...]   (as root)
#
# Makes every committed start-up order (cmake/startup_order/) anew, each in
# the Debian release that its "Made in:" line names, or in each RELEASE
# given (bookworm, trixie): this system's release natively, from this tree;
# every other one in a fresh system of that release (.ci/fresh_system.sh),
# from the committed HEAD, so the tree must hold no change but to the
# orders. They are made side by side. An order of a release whose compiler
# or C library has moved on gives way to the new one once every order is
# made. Commit what changed. Run it on a processor with AVX-512, with
# qemu-user-static (or qemu-user) installed: each order then holds the
# string functions start-up runs on processors with and without it.
#
# Run in a fresh system as "regenerate_startup_orders.sh --here DIR", it
# makes that system's order and leaves it in DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
orders=cmake/startup_order
me=regenerate_startup_orders.sh

# The release an order was made in.
made_in() { sed -n 's/^   Made in: \([a-z]*\)$/\1/p' "$1"; }

# make_here LOG: makes this system's order, from a fresh configuration of the
# release preset in a directory of its own (one configured by hand could
# record other flags), and prints its path; the build's output goes to LOG.
make_here() {
  local build=build/startup-order
  (
    unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS
    cmake --preset release --fresh -B "$build" &&
      cmake --build "$build" --target startup_order
  ) >"$1" 2>&1 || { tail -n 30 "$1" >&2; return 1; }
  sed -n 's/^startup_order: .* in \(.*\.ld\)$/\1/p' "$1" | tail -n 1
}

if [[ ${1-} == --here ]]; then
  out=${2:?usage: $me --here DIR}
  if ! { apt-get update -q && apt-get install -y -q --no-install-recommends \
           cmake ninja-build g++ python3 qemu-user-static; } >"$out/apt.log" 2>&1; then
    tail -n 30 "$out/apt.log" >&2
    exit 1
  fi
  order=$(make_here "$out/build.log")
  cp "$order" "$out/"
  exit 0
fi

here=$(. /etc/os-release && echo "$VERSION_CODENAME")
releases=("$@")
if [[ ${#releases[@]} == 0 ]]; then
  for order in "$orders"/*.ld; do
    release=$(made_in "$order")
    [[ -n $release ]] ||
      { echo "$me: $order names no release it was made in: name the releases" >&2; exit 1; }
    releases+=("$release")
  done
  mapfile -t releases < <(printf '%s\n' "${releases[@]}" | sort -u)
fi
changed=$(git status --porcelain --untracked-files=no -- . ":!$orders")
for release in "${releases[@]}"; do
  [[ $release != "$here" ]] || continue
  [[ $(id -u) == 0 ]] ||
    { echo "$me: the $release order is made in a fresh system, which needs root" >&2; exit 1; }
  [[ -z $changed ]] ||
    { printf '%s: the %s order is made from the committed HEAD: commit first\n%s\n' \
        "$me" "$release" "$changed" >&2; exit 1; }
done

work=$(mktemp -d -p "${TMPDIR:-/var/tmp}" quill_rig-orders.XXXXXX)
trap 'rm -rf "$work"' EXIT
# This system's order is made in place: kept as it was unless every one is.
cp -a "$orders" "$work/orders"
started=$SECONDS
pids=()
for release in "${releases[@]}"; do
  mkdir -p "$work/$release"
  echo "$me: making the $release order"
  if [[ $release == "$here" ]]; then
    { order=$(make_here "$work/$release/build.log") && cp "$order" "$work/$release/"; } \
      >"$work/$release.log" 2>&1 &
  else
    bash .ci/fresh_system.sh "$release" "$work/$release" tools/$me --here /srv/ci \
      >"$work/$release.log" 2>&1 &
  fi
  pids+=($!)
done
failed=()
for i in "${!releases[@]}"; do
  release=${releases[$i]}
  if ! wait "${pids[$i]}" || [[ $(find "$work/$release" -name '*.ld' | wc -l) != 1 ]]; then
    tail -n 30 "$work/$release.log" >&2
    failed+=("$release")
  fi
done
if [[ ${#failed[@]} -gt 0 ]]; then
  rm -rf "$orders"
  cp -a "$work/orders" "$orders"
  echo "$me: no order was made in ${failed[*]}; every order is left as it was" >&2
  exit 1
fi

for release in "${releases[@]}"; do
  new=$(find "$work/$release" -name '*.ld')
  [[ $(made_in "$new") == "$release" ]] ||
    { echo "$me: the order made in $release says it was made in '$(made_in "$new")'" >&2; exit 1; }
  for order in "$orders"/*.ld; do
    if [[ $(made_in "$order") == "$release" && ${order##*/} != "${new##*/}" ]]; then
      rm "$order"
      echo "$me: ${order##*/} gives way to ${new##*/}"
    fi
  done
  cp "$new" "$orders/"
  echo "$me: $release: $orders/${new##*/}"
done
echo "$me: done in $((SECONDS - started)) s"
git status --short -- "$orders"
