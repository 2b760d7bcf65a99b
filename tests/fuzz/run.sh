#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-14 in their own build folder and runs each for a bounded
# time. Usage: tests/fuzz/run.sh [SECONDS]   (default 30 per target)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:-30}"
build="${KORVANE_FUZZ_BUILD_DIR:-$root/build-fuzz}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DKORVANE_BUILD_HOSTS=OFF -DKORVANE_BUILD_TESTS=ON >/dev/null
cmake --build "$build" --target fuzz_mqtt_message

# The seed corpus stays read-only in the repository; new inputs go to a scratch copy.
work="$build/fuzz-corpus/mqtt_message"
mkdir -p "$work"
cp -n "$root/tests/fuzz/corpus/mqtt_message/"* "$work/" 2>/dev/null || true
"$build/tests/fuzz/fuzz_mqtt_message" -max_total_time="$seconds" -max_len=4096 \
  -artifact_prefix="$build/" "$work"
