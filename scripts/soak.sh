#!/usr/bin/env bash
# Free-runs the application for a number of minutes (5 by default) and samples its resident
# memory every few seconds from outside; prints the samples, the first and the last, and the
# growth between them. Not part of the tests: a run takes minutes.
#   scripts/soak.sh [minutes]
#   QEL_SOAK_CONFIG    configuration file, samples/board2.ini by default
#   QEL_SOAK_INTERVAL  seconds between samples, 5 by default
#   QEL_SOAK_BUILD     build folder, build/dev (the dev preset) by default
# The window is drawn off screen unless QT_QPA_PLATFORM says otherwise; with QEL_SOAK_XVFB=1 it
# is drawn on a virtual X server (xvfb-run).
set -euo pipefail
cd "$(dirname "$0")/.."
minutes="${1:-5}"
config="${QEL_SOAK_CONFIG:-samples/board2.ini}"
interval="${QEL_SOAK_INTERVAL:-5}"
build="${QEL_SOAK_BUILD:-build/dev}"
seconds="$(awk -v m="$minutes" 'BEGIN { s = m * 60; if (s < 1) exit 1; printf "%d", s }')" || {
    echo "soak.sh: '$minutes' is not a number of minutes" >&2
    exit 2
}

if [ ! -f "$build/CMakeCache.txt" ]; then
    if [ "$build" != "build/dev" ]; then
        echo "soak.sh: $build is not a configured build folder" >&2
        exit 2
    fi
    ./scripts/setup.sh
    cmake --preset dev >/dev/null
fi
cmake --build "$build" --target qel_soak -j "$(nproc)" >/dev/null
if grep -q '^QEL_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
    echo "soak.sh: note: $build is a sanitizer build; its memory figures are the sanitizer's"
fi

runner=()
if [ "${QEL_SOAK_XVFB:-0}" = 1 ]; then
    runner=(xvfb-run -a)
    export QT_QPA_PLATFORM=xcb
else
    export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
fi

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
"${runner[@]}" "$build/tests/soak/qel_soak" "$config" "$seconds" >"$log" 2>&1 &
driver=$!

# The driver's own process: under xvfb-run it is the runner's newest qel_soak.
pid="$driver"
if [ ${#runner[@]} -gt 0 ]; then
    for _ in $(seq 50); do
        pid="$(pgrep -n -x qel_soak || true)"
        [ -n "$pid" ] && break
        sleep 0.1
    done
fi

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || true; }

echo "free run of $config for $seconds s, resident memory every $interval s:"
first=""
last=""
first_t=0
last_t=0
t=0
while sleep "$interval"; do
    t=$((t + interval))
    kb="$(rss_kb "$pid")"
    [ -n "$kb" ] || break
    printf '  %5d s  %8.2f MB\n' "$t" "$(awk -v k="$kb" 'BEGIN { print k / 1024 }')"
    if [ -z "$first" ]; then
        first="$kb"
        first_t="$t"
    fi
    last="$kb"
    last_t="$t"
done

status=0
wait "$driver" || status=$?
cat "$log"
if [ -n "$first" ]; then
    awk -v a="$first" -v b="$last" -v ta="$first_t" -v tb="$last_t" 'BEGIN {
        printf "first %.2f MB at %d s, last %.2f MB at %d s: growth %+.2f MB\n",
            a / 1024, ta, b / 1024, tb, (b - a) / 1024 }'
fi
if [ "$status" -ne 0 ]; then
    echo "soak.sh: the run failed (exit code $status)" >&2
    exit "$status"
fi
if [ -z "$first" ]; then
    echo "soak.sh: no sample taken: the run ended before the first one" >&2
    exit 1
fi
