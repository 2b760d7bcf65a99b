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

for t in "${targets[@]}"; do
  IFS=: read -r name corpus max_len <<<"$t"
  # The seed corpus stays read-only in the repository; new inputs go to a scratch copy.
  work="$build/fuzz-corpus/$corpus"
  mkdir -p "$work"
  cp -n "$root/tests/fuzz/corpus/$corpus/"* "$work/" 2>/dev/null || true
  echo "== fuzz_$name (${seconds}s)"
  "$build/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -max_len="$max_len" \
    -artifact_prefix="$build/fuzz_$name-" "$work"
done
