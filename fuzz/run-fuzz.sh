#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build on its seed corpus, one at a time.
#
#   fuzz/run-fuzz.sh <build folder> [target ...]
#
# FUZZ_SECONDS (default 60) is the time per target. Seeds are made into
# <build>/corpus/<target>/, new inputs go to <build>/found/<target>/, and
# crashes, leaks, timeouts and out-of-memory inputs to <build>/crashes/.
# A summary line per target ends in <build>/fuzz-summary.txt. Fails when any
# target fails.
set -uo pipefail

build=${1:?usage: run-fuzz.sh <build folder> [target ...]}
shift
seconds=${FUZZ_SECONDS:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
samples=${FUZZ_SAMPLES:-${SKYLUMEN_SAMPLES:-$root/../shared/samples}}
list=$build/fuzz/targets.txt

[ -f "$list" ] || { echo "run-fuzz: no $list; build the fuzzers first" >&2; exit 2; }
"$build/fuzz/fuzz_seeds" "$build/corpus" "$samples" || exit 2
mkdir -p "$build/crashes" "$build/found" "$build/logs"
summary=$build/fuzz-summary.txt
: >"$summary"

failed=()
while read -r target max_len; do
  [ -n "$target" ] || continue
  if [ $# -gt 0 ] && [[ " $* " != *" $target "* ]]; then continue; fi
  mkdir -p "$build/found/$target" "$build/corpus/$target"
  log=$build/logs/$target.log
  echo "== $target: ${seconds}s, max_len $max_len"
  # Standard output is closed (-close_fd_mask=1): the readers' diagnostic
  # lines would only slow the run; libFuzzer reports on standard error.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz/$target" "$build/found/$target" "$build/corpus/$target" \
      -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=2048 -timeout=10 \
      -close_fd_mask=1 -print_final_stats=1 \
      -artifact_prefix="$build/crashes/$target-" >"$log" 2>&1
  rc=$?
  # A target stopped by a finding cannot remove its scratch folder itself.
  for scratch in /dev/shm/skylumen-fuzz-* /tmp/skylumen-fuzz-*; do
    [ -d "$scratch" ] && ! kill -0 "${scratch##*-}" 2>/dev/null && rm -rf "$scratch"
  done
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  cov=$(echo "$done_line" | grep -oE 'cov: [0-9]+' | cut -d' ' -f2)
  ft=$(echo "$done_line" | grep -oE 'ft: [0-9]+' | cut -d' ' -f2)
  line="$target rc=$rc execs=${execs:-?} exec/s=${rate:-?} cov=${cov:-?} ft=${ft:-?}"
  echo "$line" | tee -a "$summary"
  if [ $rc -ne 0 ]; then
    failed+=("$target")
    grep -E 'ERROR|SUMMARY|Test unit written|invariant' "$log" | head -8
  fi
done <"$list"

if [ ${#failed[@]} -gt 0 ]; then
  echo "run-fuzz: failed: ${failed[*]} (inputs in $build/crashes/, logs in $build/logs/)"
  exit 1
fi
echo "run-fuzz: all targets clean"
