#!/usr/bin/env bash
# Usage: bash .ci/fresh_system.sh RELEASE DIR bench/fresh_system.sh   (as root)
#
# Makes the README's figures of another Debian release on this machine: in the
# fresh system, installs what the Quick start and bench/run.sh need, runs the
# full bench/run.sh, and leaves its report in DIR as bench.md.
set -euo pipefail
# A machine shared with other work.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-6}
apt-get update -q >/dev/null
apt-get install -y -q --no-install-recommends cmake ninja-build g++ libgtest-dev valgrind \
  libbenchmark-dev python3 >/dev/null
# Optional: not every release packages it (bench/run.sh says when it is missing).
apt-get install -y -q --no-install-recommends hyperfine >/dev/null 2>&1 || true
bash bench/run.sh | tee /srv/ci/bench.md
