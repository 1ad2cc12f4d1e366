#!/usr/bin/env bash
# Usage: startup_order_test.sh denied PROBE PYTHON PROGRAM TRACER CC
#        startup_order_test.sh left_out PYTHON PROGRAM TRACER ORDER
# The order's script where its trace cannot run, and its check where the
# order leaves start-up's code out. PROGRAM is a link whose map is
# PROGRAM.map.
#
# denied: where ptrace is denied (startup_trace_probe's seccomp filter, as
# some containers have one), write makes an order that orders nothing and
# says why, a program links by it beside cmake/cold_code.ld, and the check
# skips, naming the cause.
# left_out: the check of PROGRAM, linked by ORDER, against ORDER without the
# entries of the command-line library and with one of no code fails, naming
# what start-up ran of the library and the entry.
set -euo pipefail
tools=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() {
  echo "$*"
  exit 1
}

denied() {
  local probe=$1 python=$2 program=$3 tracer=$4 cc=$5 order=$dir/startup_order.ld status=0
  "$probe" --deny-ptrace "$python" "$tools/startup_order.py" write "$program" "$program.map" \
    "$tracer" "$order" >"$dir/out" 2>&1 || fail "write failed: $(cat "$dir/out")"
  grep -q "links without a start-up order.*ptrace denied" "$dir/out" ||
    fail "write does not say why it made no order: $(cat "$dir/out")"
  grep -q "Not made: .*ptrace denied" "$order" || fail "the order does not say why: $(cat "$order")"
  "$cc" -static -Wl,--gc-sections "$tools/startup_trace_probe.c" -Wl,-T,"$tools/../cmake/cold_code.ld" \
    -Wl,-T,"$order" -o "$dir/linked" >"$dir/out" 2>&1 || fail "no link by the order: $(cat "$dir/out")"
  "$python" "$tools/startup_order.py" check "$program" "$program.map" "$tracer" "$order" \
    >"$dir/out" 2>&1 || status=$?
  ((status == 77)) || fail "the check ended with $status, not as skipped: $(cat "$dir/out")"
  grep -q "ptrace denied" "$dir/out" || fail "the check's skip names no cause: $(cat "$dir/out")"
  echo "startup_order: where ptrace is denied, the program links by no order, and the check says why"
}

left_out() {
  local python=$1 program=$2 tracer=$3 order=$4 status=0
  # And with an entry that names no code of the link.
  grep -v "libquill_rig_cli\.a:" "$order" |
    sed '0,/^    \*/s//    *libnothing.a:nothing.o(.text)\n&/' >"$dir/startup_order.ld"
  "$python" "$tools/startup_order.py" check "$program" "$program.map" "$tracer" \
    "$dir/startup_order.ld" >"$dir/out" 2>&1 || status=$?
  ((status == 1)) || fail "the check of an order without the cli library ended with $status: $(cat "$dir/out")"
  grep -q "libquill_rig_cli\.a([^)]*) runs at start-up but lies in \.text, where the order does not put it" \
    "$dir/out" || fail "the check names none of the library's code: $(cat "$dir/out")"
  grep -qF "*libnothing.a:nothing.o(.text) matches no section of the link" "$dir/out" ||
    fail "the check does not name the entry of no code: $(cat "$dir/out")"
  echo "startup_order: the check names start-up's code that the order leaves out"
}

"$@"
