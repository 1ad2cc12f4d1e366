#!/usr/bin/env bash
# Usage: startup_order_denied_test.sh PROBE PYTHON PROGRAM TRACER CC
# Where ptrace is denied (startup_trace_probe's seccomp filter, as some
# containers have one): the order's script writes an order that orders
# nothing and says why, a program links by it beside cmake/cold_code.ld, and
# the check skips, naming the cause. PROGRAM is a link whose map is
# PROGRAM.map.
set -euo pipefail
probe=$1 python=$2 program=$3 tracer=$4 cc=$5
tools=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() {
  echo "$*"
  exit 1
}
order=$dir/startup_order.ld
"$probe" --deny-ptrace "$python" "$tools/startup_order.py" write "$program" "$program.map" \
  "$tracer" "$order" >"$dir/out" 2>&1 || fail "write failed: $(cat "$dir/out")"
grep -q "links without a start-up order.*ptrace denied" "$dir/out" ||
  fail "write does not say why it made no order: $(cat "$dir/out")"
grep -q "Not made: .*ptrace denied" "$order" || fail "the order does not say why: $(cat "$order")"
"$cc" -static -Wl,--gc-sections "$tools/startup_trace_probe.c" -Wl,-T,"$tools/../cmake/cold_code.ld" \
  -Wl,-T,"$order" -o "$dir/linked" >"$dir/out" 2>&1 || fail "no link by the order: $(cat "$dir/out")"
status=0
"$python" "$tools/startup_order.py" check "$program" "$program.map" "$tracer" "$order" \
  >"$dir/out" 2>&1 || status=$?
((status == 77)) || fail "the check ended with $status, not as skipped: $(cat "$dir/out")"
grep -q "ptrace denied" "$dir/out" || fail "the check's skip names no cause: $(cat "$dir/out")"
echo "startup_order: where ptrace is denied, the program links by no order, and the check says why"
