#!/usr/bin/env bash
# Run by .ci/run in a fresh Debian 13 (.ci/fresh_system.sh), from the tree:
# Debian 13 as a new user meets it. The README's Quick start as written (its
# apt-get line, the build and the test command), then the formatting as this
# release's clang-format sees it, the stack trace's tests under GCC 14's
# sanitizers, and the source and binary packages as dpkg-buildpackage makes
# them here (the tests have run), checked with this release's lintian; last,
# that a trace under the emulator makes the same start-up order.
# Leaves in /srv/ci: tests, each test's name and outcome, for comparison with
# another release's, and LastTest.log.
set -euo pipefail
out=/srv/ci

# The Quick start's indented lines: the apt-get line, then the two commands.
mapfile -t quick_start < <(awk '/^## / { q = ($0 == "## Quick start") } q && sub(/^    /, "")' README.md)
if [[ ${#quick_start[@]} != 3 || ${quick_start[0]} != "apt-get "* ]]; then
  echo "README.md: the Quick start no longer holds an apt-get line and two commands" >&2
  exit 1
fi
# Each step with the seconds since this script began: where its time goes.
step() { echo "== debian 13, at ${SECONDS} s: $*"; }
for command in "${quick_start[@]:0:2}"; do
  step "$command"
  bash -euo pipefail -c "$command"
done
# The test command: its output says which tests ran and which were skipped.
step "${quick_start[2]}"
status=0
bash -euo pipefail -c "${quick_start[2]}" | tee "$out/tests.log" || status=$?
cp build/dev/Testing/Temporary/LastTest.log "$out/" 2>/dev/null || true
((status == 0)) || exit "$status"
bash .ci/test_outcomes.sh "$out/tests.log" >"$out/tests"
# The later tests as many at once as the test command ran them.
export CTEST_PARALLEL_LEVEL=$((2 * $(nproc)))

step "formatting"
apt-get install -y -q --no-install-recommends clang-format >/dev/null
bash .ci/check_format.sh

step "the stack trace's tests under the sanitizers"
cmake --preset asan >/dev/null
cmake --build --preset asan --target quill_rig_trace_tests >/dev/null
ctest --preset asan -L trace

step "the source and binary packages, checked"
apt-get build-dep -y -q --no-install-recommends ./ >/dev/null
apt-get install -y -q --no-install-recommends lintian >/dev/null
bash packaging/build.sh source ../debian -Pnocheck
bash tests/packaging/deb_test.sh ../debian/quill-rig_*_"$(dpkg --print-architecture)".changes

step "the start-up order, the same from a trace on qemu's processors"
# The dev workflow checked the order this release's toolchain made; the
# arch preset adds the same order from a trace under the emulator.
apt-get install -y -q --no-install-recommends qemu-user-static >/dev/null
QUILL_RIG_ARCH=$(dpkg --print-architecture) cmake --preset arch >/dev/null
# What those tests run, not the whole suite, which ran above.
QUILL_RIG_ARCH=$(dpkg --print-architecture) cmake --build --preset arch \
  --target quill_rig quill_rig_startup_trace_probe >/dev/null
QUILL_RIG_ARCH=$(dpkg --print-architecture) ctest --preset arch -L startup
