#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-14 in their own build folder and runs each for a bounded
# time. Usage: tests/fuzz/run.sh [SECONDS]   (default 10 per target)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:-10}"
build="${KORVANE_FUZZ_BUILD_DIR:-$root/build-fuzz}"

# name of the target suffix : corpus folder : largest input
targets=(
  "mqtt_message:mqtt_message:4096"
  "version_record:version_record:4096"
  "service_records:service_records:4096"
  "session_file:session_file:4096"
  "page_event:page_event:4096"
  "tool_output:tool_output:16384"
  "system_report:system_report:16384"
)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DKORVANE_BUILD_HOSTS=OFF -DKORVANE_BUILD_TESTS=ON >/dev/null
names=()
for t in "${targets[@]}"; do names+=("fuzz_${t%%:*}"); done
cmake --build "$build" -j"$(nproc)" --target "${names[@]}"

# Each target is one process on one core: as many run at once as there are cores, each into its
# own log, printed whole once it is done, so the fuzzing phase takes a fraction of its sum.
logs="$build/fuzz-logs"
mkdir -p "$logs"
pids=()
run_target() {
  local name=$1 corpus=$2 max_len=$3
  # The seed corpus stays read-only in the repository; new inputs go to a scratch copy.
  local work="$build/fuzz-corpus/$corpus"
  mkdir -p "$work"
  cp -n "$root/tests/fuzz/corpus/$corpus/"* "$work/" 2>/dev/null || true
  "$build/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -max_len="$max_len" \
    -artifact_prefix="$build/fuzz_$name-" "$work" >"$logs/$name.log" 2>&1
}
failed=0
wait_one() {
  local pid=${pids[0]} name=${names_running[0]}
  pids=("${pids[@]:1}")
  names_running=("${names_running[@]:1}")
  local rc=0
  wait "$pid" || rc=$?
  echo "== fuzz_$name (${seconds}s): exit $rc"
  cat "$logs/$name.log"
  if [ "$rc" -ne 0 ]; then failed=1; fi
}
names_running=()
for t in "${targets[@]}"; do
  IFS=: read -r name corpus max_len <<<"$t"
  if [ "${#pids[@]}" -ge "$(nproc)" ]; then wait_one; fi
  run_target "$name" "$corpus" "$max_len" &
  pids+=("$!")
  names_running+=("$name")
done
while [ "${#pids[@]}" -gt 0 ]; do wait_one; done
exit "$failed"
