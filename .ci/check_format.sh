#!/usr/bin/env bash
# Every C and C++ file of the tree as .clang-format lays it out, by the
# clang-format on PATH.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.c' '*.cc' '*.h' | xargs -0 clang-format --dry-run -Werror
