#!/usr/bin/env bash
# Builds the fuzz targets and runs each for a bounded time from its seed
# corpus (fuzz/corpus/<target>/) with a fixed seed, one target a processor at
# a time, then prints what each ran.
# A crash or a failed check stops with the input saved under
# build/fuzz/artifacts/ and libFuzzer's report printed.
#
#   bash fuzz/run.sh                 # 15 s per target
#   FUZZ_TIME=600 bash fuzz/run.sh   # longer, by hand
set -euo pipefail
cd "$(dirname "$0")/.."

time=${FUZZ_TIME:-15}
# Views into values that are gone are this code's likeliest memory fault, and
# AddressSanitizer finds those on the stack only when asked.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_stack_use_after_return=1}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null

build=build/fuzz/fuzz
artifacts=build/fuzz/artifacts
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every target that fuzz/CMakeLists.txt declares, as the build made it.
fuzzers=("$build"/*_fuzzer)
[ -x "${fuzzers[0]}" ] || { echo "no fuzz target in $build" >&2; exit 1; }
# fuzz TARGET: one target's run, its log, its exit status and its seconds in
# $work.
fuzz() {
  local target=$1 start status=0
  # New inputs go to the first directory, a scratch copy; the seeds stay as committed.
  mkdir -p "$work/$target"
  start=$(date +%s.%N)
  "$build/${target}_fuzzer" -seed=1 -max_total_time="$time" -print_final_stats=1 \
    -artifact_prefix="$artifacts/$target-" "$work/$target" "fuzz/corpus/$target" \
    >"$work/$target.log" 2>&1 || status=$?
  echo "$status" >"$work/$target.status"
  awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.0f", e - s }' >"$work/$target.seconds"
}
# As many targets at a time as there are processors: each runs on one, as
# long as it would alone.
targets=()
for fuzzer in "${fuzzers[@]}"; do
  target=${fuzzer##*/}
  targets+=("${target%_fuzzer}")
  while (($(jobs -pr | wc -l) >= $(nproc))); do wait -n || true; done
  fuzz "${targets[-1]}" &
done
wait

echo "| target | executions | seconds | exec/s | cov | ft | corpus |"
echo "|---|---|---|---|---|---|---|"
failed=()
for target in "${targets[@]}"; do
  if [[ $(cat "$work/$target.status") != 0 ]]; then
    failed+=("$target")
    echo "| $target | failed | | | | | |"
    continue
  fi
  # "#N DONE cov: C ft: F corp: U/S ... exec/s: E"
  awk -v t="$target" -v s="$(cat "$work/$target.seconds")" '/DONE/ {
      for (i = 1; i <= NF; i++) {
        if ($i == "cov:") cov = $(i + 1); if ($i == "ft:") ft = $(i + 1)
        if ($i == "corp:") corp = $(i + 1); if ($i == "exec/s:") eps = $(i + 1)
      }
      sub("#", "", $1)
      printf "| %s | %s | %s | %s | %s | %s | %s |\n", t, $1, s, eps, cov, ft, corp
    }' "$work/$target.log"
done
echo
echo "libFuzzer, -seed=1 -max_total_time=$time; cov: coverage points reached, ft: features;"
echo "corpus: units/bytes at the end, seeds included."

for target in "${failed[@]}"; do
  echo
  echo "## $target failed"
  grep -v -E '^#[0-9]+\s+(NEW|REDUCE|pulse|INITED)' "$work/$target.log" | tail -n 60
done
[ ${#failed[@]} -eq 0 ]
