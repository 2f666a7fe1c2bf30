#!/usr/bin/env bash
# Builds the fuzz targets (tests/fuzz) with Clang's libFuzzer and AddressSanitizer + UBSan in a
# build folder of their own, then runs each for a bounded time, side by side, starting from the
# samples and tests/fuzz/seeds. Any finding (a crash, a sanitizer or leak report, an input that
# takes longer than the time-out, a broken check of a target) fails the script; the input that
# caused it is kept in <build>/findings. Needs the Debian packages clang and libclang-rt-14-dev.
#   QEL_FUZZ_SECONDS  time per target, 60 by default
#   QEL_FUZZ_BUILD    build folder, build/fuzz by default
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${QEL_FUZZ_SECONDS:-60}"
build="${QEL_FUZZ_BUILD:-build/fuzz}"

if ! command -v clang++ >/dev/null \
    || ! ls "$(clang++ -print-runtime-dir)"/libclang_rt.fuzzer-*.a >/dev/null 2>&1; then
    echo "fuzz.sh: Clang with its fuzzer runtime is needed: apt-get install clang libclang-rt-14-dev" >&2
    exit 1
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DQEL_SANITIZE=ON -DQEL_FUZZ=ON -DQEL_BUILD_TESTS=OFF -DQEL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target qel_fuzz_targets -j "$(nproc)"

rm -rf "$build/findings"
mkdir -p "$build/findings" "$build/logs"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# The live-channel target plays its inputs as video files: it runs in a network namespace of its
# own with loopback only, where its listener takes any connection as a finding.
isolated() {
    unshare -rn sh -c 'ip link set lo up && exec "$@"' isolated "$@"
}
if ! unshare -rn sh -c 'ip link set lo up' 2>/dev/null; then
    echo "fuzz.sh: cannot make a network namespace with loopback (unshare -rn, ip from iproute2)" >&2
    exit 1
fi

pids=()
names=()
for target in "$build"/tests/fuzz/fuzz_*; do
    [ -x "$target" ] && [ -f "$target" ] || continue
    name="$(basename "$target")"
    mkdir -p "$build/corpus/$name"
    echo "== $name: ${seconds} s"
    wrap=()
    [ "$name" = fuzz_live_channel ] && wrap=(isolated)
    # The first folder receives the inputs that found new paths; the others are only read.
    "${wrap[@]}" env -u QEL_TRACE "$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -dict=tests/fuzz/config.dict -artifact_prefix="$build/findings/$name-" \
        "$build/corpus/$name" samples tests/fuzz/seeds >"$build/logs/$name.log" 2>&1 &
    pids+=("$!")
    names+=("$name")
done
if [ ${#pids[@]} -eq 0 ]; then
    echo "fuzz.sh: no fuzz target was built in $build" >&2
    exit 1
fi

failed=0
for i in "${!pids[@]}"; do
    name="${names[$i]}"
    log="$build/logs/$name.log"
    if wait "${pids[$i]}"; then
        runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)"
        echo "$name: no finding in ${runs:-?} inputs (log: $log)"
    else
        failed=1
        echo "$name: FINDING (log: $log)" >&2
        grep -E 'ERROR|fuzz finding|runtime error|Test unit written|SUMMARY' "$log" >&2 || tail -n 40 "$log" >&2
        echo "reproduce: $build/tests/fuzz/$name <input from $build/findings>" >&2
    fi
done
exit "$failed"
