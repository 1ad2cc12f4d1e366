#!/usr/bin/env bash
# Usage: bash .ci/test_outcomes.sh LOG
# Prints each test that ctest's output in LOG ran, with its outcome (Passed,
# Skipped, Failed ...), sorted by name: two runs' lists compare with diff.
# A line reads "Test #N: NAME ....   Passed   0.01 sec" or
# "Test #N: NAME ....***Skipped   0.01 sec".
set -euo pipefail
awk 'match($0, /Test +#[0-9]+: /) {
       name = substr($0, RSTART + RLENGTH)
       sub(/ +[0-9.]+ sec$/, "", name)
       outcome = name
       sub(/.*(\*\*\*| )/, "", outcome)
       if (!sub(/\*\*\*[^ ]*$/, "", name)) sub(/ +[^ ]+$/, "", name)
       sub(/[ .]+$/, "", name)
       print name, outcome
     }' "${1:?usage: test_outcomes.sh LOG}" | sort
