#!/usr/bin/env bash
# Measures every start-up path of the release binary and the event sink
# against the limit (a static C program that writes the same bytes), in one
# run, and prints the figures as Markdown tables; hyperfine's table too where
# hyperfine is installed (.ci/run installs it), and a line saying it is left
# out where it is not.
#
#   bash bench/run.sh            # full run
#   QUICK=1 bash bench/run.sh    # every step once, briefly (CI)
set -euo pipefail
cd "$(dirname "$0")/.."

quick=${QUICK:-0}

cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null

build=build/bench
qr=$build/quill_rig
limit=$build/bench/quill_rig_limit
dynamic=$build/quill_rig_dynamic
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# User-space instructions of one run, counted by callgrind.
instructions() {
  { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null </dev/null || true; } |
    awk '/refs:/ {gsub(",", "", $NF); print $NF}'
}
# The same with an empty environment.
instructions_empty() {
  { env -i valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null </dev/null || true; } |
    awk '/refs:/ {gsub(",", "", $NF); print $NF}'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

paths=("bench" "--help" "help help" "bnch" "--hlep" "")
names=("bench" "--help" "help help" "bnch (error)" "--hlep (error)" "no command (abnormal stop)")

echo "## Start-up paths against the limit"
echo
echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(uname -r)"
echo
# Start-up cost moves with the compiler runtime and the C library linked in.
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
libc=$(ldd --version | sed -n '1s/^ldd (\(.*\)) .*/\1/p')
release=$(sed -n 's/^PRETTY_NAME="\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' /etc/os-release 2>/dev/null || true)
echo "Toolchain: $("$compiler" --version | head -n 1), $libc, ${release:-unknown release}"
echo
limit_env=$(instructions "$limit")
limit_empty=$(instructions_empty "$limit")

rounds=2000; [ "$quick" = 1 ] && rounds=20
interleave_args=(-- "$limit")
for p in "${paths[@]}"; do
  # shellcheck disable=SC2206
  interleave_args+=(-- "$qr" $p)
done
$build/bench/quill_rig_interleave "$rounds" "${interleave_args[@]}" >"$tmp/wall"
limit_wall=$(sed -n 1p "$tmp/wall" | cut -f1)
limit_rss=$(sed -n 1p "$tmp/wall" | cut -f2)
limit_faults=$(sed -n 1p "$tmp/wall" | cut -f3)

echo "| path | instructions (user env) | over the limit | instructions (empty env) | over the limit | median wall time | ratio | peak RSS | ratio | minor faults | over the limit |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
echo "| limit | $limit_env | 0 | $limit_empty | 0 | ${limit_wall} µs | 1 | ${limit_rss} KiB | 1 | $limit_faults | 0 |"
for i in "${!paths[@]}"; do
  # shellcheck disable=SC2086
  with_env=$(instructions "$qr" ${paths[$i]})
  # shellcheck disable=SC2086
  empty=$(instructions_empty "$qr" ${paths[$i]})
  wall=$(sed -n "$((i + 2))p" "$tmp/wall" | cut -f1)
  rss=$(sed -n "$((i + 2))p" "$tmp/wall" | cut -f2)
  faults=$(sed -n "$((i + 2))p" "$tmp/wall" | cut -f3)
  echo "| ${names[$i]} | $with_env | $((with_env - limit_env)) | $empty | $((empty - limit_empty)) | ${wall} µs | $(ratio "$wall" "$limit_wall") | ${rss} KiB | $(ratio "$rss" "$limit_rss") | $faults | $((faults - limit_faults)) |"
done
echo
echo "Instructions: callgrind, user space, whole process."
echo "Wall time and minor page faults (wait4): median of $rounds interleaved runs each (bench/interleave.cc); peak RSS: VmHWM at exit."
echo

allocs=$({ valgrind --tool=memcheck "$dynamic" bench 2>&1 >/dev/null || true; } | awk '/total heap usage/ {gsub(",", "", $5); print $5}')
echo "Heap allocations of \`quill_rig bench\` (dynamically linked build, C++ runtime start-up included, memcheck): $allocs"
echo

# hyperfine's table is optional (not every release packages hyperfine): the
# report says when it is left out, and why, and goes on.
if ! command -v hyperfine >/dev/null; then
  echo "hyperfine's table is left out: hyperfine is not installed (it is optional; every other figure is here)."
  echo
else
  runs=1000; [ "$quick" = 1 ] && runs=10
  if hyperfine -N --warmup 50 --runs "$runs" --export-markdown "$tmp/hf.md" \
    "$limit" "$qr bench" "$qr --help" >"$tmp/hf.log" 2>&1; then
    echo "hyperfine, $runs runs each (not interleaved):"
    echo
    cat "$tmp/hf.md"
  else
    echo "hyperfine's table is left out: hyperfine failed: $(tail -n 1 "$tmp/hf.log")"
  fi
  echo
fi

echo "## The event sink"
echo
min_time=0.5; [ "$quick" = 1 ] && min_time=0.01
reps=5; [ "$quick" = 1 ] && reps=1
$build/bench/quill_rig_sink_bench --benchmark_min_time=$min_time --benchmark_repetitions=$reps \
  --benchmark_report_aggregates_only=true --benchmark_format=json 2>/dev/null >"$tmp/sink.json"
# The median of a benchmark's repetitions (its one run when there is one), or a counter of it.
field() {
  python3 - "$tmp/sink.json" "$1" "$2" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
for r in runs:
    if r["run_name"] == sys.argv[2] and r.get("aggregate_name", "median") == "median":
        v = r[sys.argv[3]]
        print(f"{v:.3g}" if isinstance(v, float) else v)
        break
PY
}
median() { field "$1" real_time; }
count() { # instructions of N more of one kind of event
  local one many
  one=$(instructions "$build/bench/quill_rig_sink_instructions" "$1" 1)
  many=$(instructions "$build/bench/quill_rig_sink_instructions" "$1" 1001)
  echo $(((many - one) / 1000))
}
# What the sink adds over a bare write(2) of the same bytes holds from machine
# to machine; the ratio moves with the cost of the system call.
echo "| measure | ns per event | added over the bare write | against the bare write | instructions per event (user space) | added over the bare write |"
echo "|---|---|---|---|---|---|"
bw=$(median bare_write_dev_null); ev=$(median event_dev_null)
bp=$(median bare_write_pipe); ep=$(median event_pipe)
ib=$(count bare); ie=$(count emit)
minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3g", a - b }'; }
echo "| bare write(2) to /dev/null | $bw | | 1 | $ib | |"
echo "| event to /dev/null | $ev | $(minus "$ev" "$bw") | $(ratio "$ev" "$bw") | $ie | $((ie - ib)) |"
echo "| bare write(2) to a pipe | $bp | | 1 | | |"
echo "| event to a pipe | $ep | $(minus "$ep" "$bp") | $(ratio "$ep" "$bp") | | |"
echo "| rendering alone | $(median render_only) | | | $(count render) | |"
echo "| rejected DEBUG event | $(median rejected_debug_event) | | | $(count reject) | |"
echo
echo "Allocations per warm event: $(field event_dev_null allocs_per_event); fields evaluated by rejected events: $(field rejected_debug_event fields_evaluated)"
echo

echo "## Growth with the input"
echo
base=$(instructions "$qr" x)
arg1k=$(head -c 1024 /dev/zero | tr '\0' x)
head -c 131071 /dev/zero | tr '\0' x >"$tmp/arg128k"
i1k=$(instructions "$qr" "$arg1k")
i128k=$(instructions "$qr" "$(cat "$tmp/arg128k")")
mk_args() { local n=$1; yes x | head -n "$n" | tr '\n' ' '; }
# shellcheck disable=SC2046
a1k=$(instructions "$qr" bench $(mk_args 1000))
# shellcheck disable=SC2046
a100k=$(instructions "$qr" bench $(mk_args 100000))
a1=$(instructions "$qr" bench x)
echo "| input | instructions | over the one-byte case | per byte or item |"
echo "|---|---|---|---|"
echo "| one argument of 1 byte (error) | $base | 0 | |"
echo "| one argument of 1 KiB (error) | $i1k | $((i1k - base)) | $(ratio $((i1k - base)) 1023) per byte |"
echo "| one argument of 131,071 bytes, the most Linux passes (error) | $i128k | $((i128k - base)) | $(ratio $((i128k - base)) 131070) per byte |"
echo "| bench and 1 argument (error) | $a1 | | |"
echo "| bench and 1,000 arguments | $a1k | $((a1k - a1)) | $(ratio $((a1k - a1)) 999) per argument |"
echo "| bench and 100,000 arguments | $a100k | $((a100k - a1)) | $(ratio $((a100k - a1)) 99999) per argument |"
f1=$(median "render_fields/1"); f32=$(median "render_fields/32")
echo "| rendering an event with 1 field | $f1 ns | | |"
echo "| rendering an event with 32 fields | $f32 ns | | $(ratio "$(awk -v a="$f32" -v b="$f1" 'BEGIN{print a-b}')" 31) ns per field |"
