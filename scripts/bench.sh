#!/usr/bin/env bash
# Builds the dev preset and runs the frame-path benchmarks; prints Google Benchmark's table and
# then the ratio table, each figure against a reference measured in the same run.
# Extra arguments go to the benchmark program, for example --benchmark_filter=grab/.
# Usage: scripts/bench.sh [benchmark options]; QEL_BENCH_CPU=n pins it to CPU n.
# The ratio table is also written to build/dev/bench/ratios.md, the raw results as JSON to
# build/dev/bench/qelbench.json.
# scripts/bench.sh --skew [benchmark options] runs the skew of the two pages instead
# (bench/qelskew, some minutes; QEL_SKEW_GRABS=n grabs a case for a quick run); its table is also
# written to build/dev/bench/skew.md.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh" dev
out="$root/build/dev/bench"
if [ "${1:-}" = "--skew" ]; then
    shift
    if [ ! -x "$out/qelskew" ]; then
        echo "build/dev/bench/qelskew was not built: is libbenchmark-dev installed?" >&2
        exit 1
    fi
    "$out/qelskew" "$@" | tee "$out/qelskew.txt"
    sed -n '/^## Skew/,$p' "$out/qelskew.txt" >"$out/skew.md"
    echo "Skew table written to build/dev/bench/skew.md"
    exit 0
fi
if [ ! -x "$out/qelbench" ]; then
    echo "build/dev/bench/qelbench was not built: is libbenchmark-dev installed?" >&2
    exit 1
fi
# With QEL_BENCH_CPU set, the program runs on that CPU alone, which steadies the figures on a
# machine that moves it between cores (OpenCV's own threads then share that CPU too).
pin=()
if [ -n "${QEL_BENCH_CPU:-}" ]; then
    pin=(taskset -c "$QEL_BENCH_CPU")
fi
# Three repetitions in random order, each benchmark's fastest kept: other work on the machine
# only ever adds time, and interleaving spreads it over reference and measured alike.
"${pin[@]}" "$out/qelbench" \
    --benchmark_min_time=0.05 \
    --benchmark_repetitions=3 \
    --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true \
    --benchmark_out="$out/qelbench.json" \
    --benchmark_out_format=json \
    "$@" | tee "$out/qelbench.txt"
sed -n '/^## Ratios/,$p' "$out/qelbench.txt" >"$out/ratios.md"
echo "Ratio table written to build/dev/bench/ratios.md"
