#!/usr/bin/env bash
# Builds the shell's libFuzzer targets (shell/fuzz) with clang, AddressSanitizer and UBSan, and runs them
# side by side for the given time each (default 10 minutes; scripts/test.sh runs them for 30 seconds).
#   bash scripts/fuzz.sh [seconds] [target ...]      targets: update_feed asset_path command_call launch_intake
# The committed seeds stay untouched: new inputs go to build/fuzz/corpus/<target>, a crashing input to
# build/fuzz/crashes/<target>-*, each run's output to build/fuzz/<target>.log.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
shift $(( $# > 0 ? 1 : 0 ))
targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  targets=(update_feed asset_path command_call launch_intake)
fi

cmake -S shell/fuzz -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/fuzz --parallel "$(nproc)"

pids=()
for target in "${targets[@]}"; do
  mkdir -p "build/fuzz/corpus/$target" build/fuzz/crashes
  # A run that hangs past its time (a stuck input is reported by -timeout) is stopped all the same.
  timeout --kill-after=30 $(( seconds + 120 )) "build/fuzz/fuzz_$target" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -dict=shell/fuzz/json.dict -artifact_prefix="build/fuzz/crashes/$target-" \
    "build/fuzz/corpus/$target" "shell/fuzz/corpus/$target" > "build/fuzz/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz $target: $(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "build/fuzz/$target.log" | grep -Eo '[0-9]+$') runs, no failure"
  else
    echo "fuzz $target FAILED (build/fuzz/$target.log):"
    tail -n 40 "build/fuzz/$target.log"
    failed=1
  fi
done
exit "$failed"
