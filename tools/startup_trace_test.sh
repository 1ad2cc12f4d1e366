#!/usr/bin/env bash
# Usage: startup_trace_test.sh TRACER NM PROBE
# The start-up tracer against its probe (startup_trace_probe.c), with a
# breakpoint at each of the probe's functions: a child made by fork runs as
# it would untraced, and a program that stops the tracer for ever, at no
# breakpoint, is ended with a message instead of being followed for ever.
# Skipped (status 77) where the system lets nothing be traced.
set -euo pipefail
tracer=$1 nm=$2 probe=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() {
  echo "$*"
  exit 1
}
"$nm" --defined-only "$probe" | awk '$2 ~ /^[Tt]$/ { print $1 }' >"$dir/entries"
main=$("$nm" "$probe" | awk '$3 == "main" { sub(/^0+/, "", $1); print $1 }')

status=0
"$tracer" "$dir/entries" "$probe" "$dir/child-exited" >"$dir/out" 2>"$dir/err" || status=$?
if grep -q "cannot trace here" "$dir/err"; then
  cat "$dir/err"
  exit 77
fi
((status == 0)) || fail "the tracer failed ($status): $(cat "$dir/err")"
[[ -e $dir/child-exited ]] || fail "the probe's child did not exit well under the tracer"
grep -qx "$main" "$dir/out" || fail "main ($main) is not among what the trace entered: $(head "$dir/out")"

status=0
"$tracer" "$dir/entries" "$probe" "$dir/looped" loop >"$dir/out" 2>"$dir/err" || status=$?
((status == 1)) || fail "the tracer of a program that never exits ended with $status: $(cat "$dir/err")"
grep -q "stops at no breakpoint" "$dir/err" || fail "no message of why the trace ended: $(cat "$dir/err")"
[[ -e $dir/looped ]] || fail "the looping probe never reached its loop"
echo "startup_trace: children ran untraced, and a program that never exits was ended"
