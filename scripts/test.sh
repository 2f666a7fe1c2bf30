#!/usr/bin/env bash
# Builds and runs every test, in the normal build and under AddressSanitizer + UBSan.
# With a preset name (dev or asan) only that build is tested.
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("${@:-dev asan}")
read -r -a presets <<<"${presets[*]}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
for preset in "${presets[@]}"; do
    echo "== $preset build"
    ./scripts/build.sh "$preset"
    ctest --preset "$preset" -j "$(nproc)"
done
