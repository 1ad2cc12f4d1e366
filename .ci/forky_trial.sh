#!/usr/bin/env bash
# Usage: bash .ci/fresh_system.sh forky DIR .ci/forky_trial.sh [STEP...]
# Run in a fresh Debian testing (forky) system, or another release
# (fresh_system.sh's RELEASE), from the tree: the README followed there as a
# new user would, every step run whatever the ones before gave, since a trial
# is to say what works on the next release, not to stop at its first
# difference. Steps, all of them by default, in this order:
#   quick_start  the Quick start as written, as root: its apt-get line, the
#                release build and `quill_rig bench`, the dev workflow
#   user         the release build and the dev workflow as an ordinary user,
#                in a copy of the tree in the user's home
#   clang        the clang workflow, with this release's clang
#   arch-ARCH    `QUILL_RIG_ARCH=ARCH cmake --workflow --preset arch`, after
#                what the README installs for it (e.g. arch-amd64, arch-arm64);
#                for another architecture the arch-release workflow too, its
#                program run under the emulator
#   package      the Debian packages as the README builds them, with the
#                tests, checked by tests/packaging/deb_test.sh with lintian and
#                by the autopkgtest; the source package and lintian on it
#   package-ARCH the cross-built packages of ARCH, checked (after arch-ARCH)
#   bench        the benchmarks' apt-get line, then bench/run.sh (QUICK=1)
#                with what of it installs
#   versions     the versions of the tools the other steps installed
# Leaves in /srv/ci: STEP.log for each step, and summary: one line a step,
# its outcome, ctest's verdicts and the count of compiler and CMake warnings.
# Builds run 6 jobs at a time (CMAKE_BUILD_PARALLEL_LEVEL and its kin), as the
# shared machine asks; the commands are the README's as written.
set -uo pipefail
out=/srv/ci
export CMAKE_BUILD_PARALLEL_LEVEL=6 CTEST_PARALLEL_LEVEL=6 DEB_BUILD_OPTIONS=parallel=6
(($# > 0)) || set -- quick_start user clang arch-amd64 arch-arm64 package package-arm64 bench order versions
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
# git comes with the Quick start; fresh_system.sh checks out a detached HEAD.
echo "== trial on $(. /etc/os-release && echo "$PRETTY_NAME"), tree $(head -c 12 .git/HEAD): $*" |
  tee "$out/summary"

# The Quick start's indented lines: the apt-get line, then the two commands.
mapfile -t quick_start < <(awk '/^## / { q = ($0 == "## Quick start") } q && sub(/^    /, "")' README.md)
if [[ ${#quick_start[@]} != 3 || ${quick_start[0]} != "apt-get "* ]]; then
  echo "README.md: the Quick start no longer holds an apt-get line and two commands" >&2
  exit 1
fi
user=newcomer

# run COMMAND: COMMAND as the README gives it, echoed first; its status.
run() {
  echo "\$ $1"
  bash -euo pipefail -c "$1"
}
# as_user COMMAND: the same, as the ordinary user, in the user's copy.
as_user() {
  echo "$user\$ $1"
  runuser -u "$user" -- env -i HOME="/home/$user" PATH=/usr/local/bin:/usr/bin:/bin \
    CMAKE_BUILD_PARALLEL_LEVEL=6 CTEST_PARALLEL_LEVEL=6 \
    bash -euo pipefail -c 'cd ~/quill_rig && eval "$1"' sh "$1"
}

step_quick_start() {
  run "${quick_start[0]}" && run "${quick_start[1]}" && run "${quick_start[2]}"
}

step_user() {
  id "$user" >/dev/null 2>&1 || useradd -m -s /bin/bash "$user" || return
  rm -rf "/home/$user/quill_rig"
  cp -a . "/home/$user/quill_rig" && rm -rf "/home/$user/quill_rig/build" &&
    chown -R "$user:" "/home/$user/quill_rig" || return
  as_user "${quick_start[1]}" && as_user "${quick_start[2]}"
}

step_clang() {
  run "apt-get install -y --no-install-recommends clang" && run "cmake --workflow --preset clang"
}

# The README's line for the emulator and GoogleTest's sources, with the cross
# compiler of ARCH unless it is this machine's, and python3 for the start-up
# order's tests (amd64's on the emulator's processors among them).
step_arch() {
  local arch=$1 triple="" extra=""
  if [[ $arch != "$(dpkg --print-architecture)" ]]; then
    triple=$(awk -v a="$arch" '$1 == a { print $2 }' cmake/architectures)
    [[ -n $triple ]] || { echo "no architecture $arch in cmake/architectures"; return 1; }
    extra=" g++-$triple"
  fi
  run "apt-get install -y --no-install-recommends qemu-user-static googletest python3$extra" || return
  ls /usr/bin/qemu-* 2>/dev/null | tr '\n' ' '
  echo
  run "QUILL_RIG_ARCH=$arch cmake --workflow --preset arch" || return
  [[ -n $triple ]] || return 0
  # The release binary run by hand, as the README runs it: under the emulator
  # the build found.
  local status=0
  run "QUILL_RIG_ARCH=$arch cmake --workflow --preset arch-release" || return
  run "\$(cat build/$arch-release/emulator) build/$arch-release/quill_rig bench" || status=$?
  return "$status"
}

# The README's cross build of ARCH's packages, checked as CI checks them.
step_cross_package() {
  local arch=$1 triple status=0
  triple=$(awk -v a="$arch" '$1 == a { print $2 }' cmake/architectures)
  run "apt-get install -y --no-install-recommends build-essential debhelper g++-$triple lintian" || return
  run "DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc -b --host-arch $arch -Pcross,nocheck" || return
  run "lintian --fail-on error,warning ../quill-rig_*_$arch.changes" || status=$?
  [[ -f build/$arch/emulator ]] || { echo "no build/$arch/emulator: run arch-$arch first"; return 1; }
  run "QUILL_RIG_EMULATOR='$(cat "build/$arch/emulator")' bash tests/packaging/deb_test.sh ../quill-rig_*_$arch.changes" ||
    status=$?
  return "$status"
}

step_package() {
  local arch status=0
  arch=$(dpkg --print-architecture)
  run "apt-get build-dep -y ./" || return
  run "dpkg-buildpackage -us -uc -b" || status=$?
  run "apt-get install -y --no-install-recommends lintian autopkgtest" || return
  if ((status == 0)); then
    run "bash tests/packaging/deb_test.sh ../quill-rig_*_$arch.changes" || status=$?
    run "lintian --fail-on error,warning ../quill-rig_*_$arch.changes" || status=$?
    run "autopkgtest ../quill-rig_*_$arch.changes -- null" || status=$?
  fi
  # What a binary build leaves in the tree.
  git status --short --untracked-files=all | head -n 20
  run "bash packaging/build.sh source ../debian -Pnocheck" || return
  run "bash tests/packaging/deb_test.sh ../debian/quill-rig_*_$arch.changes" || status=$?
  run "lintian --fail-on error,warning ../debian/quill-rig_*.dsc" || status=$?
  return "$status"
}

step_bench() {
  local status=0
  run "apt-get install -y --no-install-recommends libbenchmark-dev hyperfine python3" || status=$?
  if ((status != 0)); then
    echo "-- without hyperfine:"
    run "apt-get install -y --no-install-recommends libbenchmark-dev python3" || return
  fi
  run "QUICK=1 bash bench/run.sh" || return
  return "$status"
}

step_versions() {
  local tool version
  for tool in "gcc --version" "g++ --version" "clang --version" "cmake --version" "ninja --version" \
    "ldd --version" "valgrind --version" "qemu-aarch64 --version" "qemu-x86_64 --version" \
    "lintian --version" "git --version" "bash --version" "zsh --version" "fish --version"; do
    if version=$($tool 2>/dev/null); then
      echo "${tool%% *}: ${version%%$'\n'*}"
    else
      echo "${tool%% *}: not installed"
    fi
  done
  # Those installed (a pattern lists the packages apt merely knows too).
  dpkg-query -W -f='${Package} ${Version}\n' libc6 libstdc++6 g++ 'g++-[0-9]*' 'clang-[0-9]*' cmake \
    libgtest-dev googletest libbenchmark-dev debhelper dpkg-dev lintian 'qemu-user*' valgrind \
    'g++-*-linux-gnu' 'libc6-dev-*-cross' 2>/dev/null | awk 'NF == 2'
  uname -srm
}

# The verdicts in a step's log: ctest's, lintian's and autopkgtest's lines,
# and the warnings of the compilers and CMake.
verdicts() {
  local log=$1
  grep -E '^([0-9]+% tests passed|The following tests (FAILED|did not run)|autopkgtest .*(PASS|FAIL)|E: |W: )' \
    "$log" | sort | uniq -c | sed 's/^ */    /'
  printf '    warnings: %s compiler, %s CMake\n' "$(grep -c 'warning:' "$log")" \
    "$(grep -c '^CMake Warning' "$log")"
}

failed=0
for step in "$@"; do
  log=$out/$step.log
  start=$SECONDS
  echo "== $release: $step"
  case $step in
    arch-*) step_arch "${step#arch-}" ;;
    package-*) step_cross_package "${step#package-}" ;;
    quick_start | user | clang | package | bench | versions) "step_$step" ;;
    *) echo "no step $step"; false ;;
  esac </dev/null >"$log" 2>&1
  status=$?
  ((status == 0)) || failed=$((failed + 1))
  {
    echo "$step: $( ((status == 0)) && echo passed || echo "FAILED (status $status)") in $((SECONDS - start)) s"
    verdicts "$log"
  } | tee -a "$out/summary"
  ((status == 0)) || tail -n 15 "$log"
done
cat "$out/versions.log" 2>/dev/null
echo "== $release: $failed of $# steps failed" | tee -a "$out/summary"
((failed == 0))
