#!/usr/bin/env bash
# Opens the live board with every test pattern at every page size from 1 x 1 to 17 x 17 and a
# few odd large sizes, grabs, closes and opens once more, each in a process of its own under the
# sanitizers, and tells which sizes work, which OpenVideo refuses and which crash.
#
# Usage: scripts/sweep-live-sizes.sh [build folder, default build/asan] [grabs, default 300]
#
# A pattern that moves (the ball) goes through its whole path in 200 frames; the patterns run at
# 240 frames a second, so 300 grabs see every position. Under ASan a plugin, which is not
# instrumented, can write past a buffer unseen; a build without the sanitizers is swept with
# glibc's heap checks (MALLOC_CHECK_=3) instead. Results go to <build>/sweep-live-sizes/:
# results.txt (one line per case) and a log per case that did not work. Not run in CI: it
# takes about half an hour on 8 cores.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/asan}"
grabs="${2:-300}"
cmake --build "$build" --target gst_open_grab
driver="$build/tests/gst_open_grab"
out="$build/sweep-live-sizes"
rm -rf "$out"
mkdir -p "$out/ini" "$out/log"

patterns=(smpte snow black white checkers-1 checkers-2 checkers-4 checkers-8 circular blink
    smpte75 zone-plate ball smpte100 bar pinwheel spokes gradient colors)
sizes=()
for w in $(seq 1 17); do
    for h in $(seq 1 17); do sizes+=("${w}x${h}"); done
done
sizes+=(4097x3 3x4097 4096x1 1x4096 4096x3 3x4096 4095x17 17x4095 4096x4096)

for p in "${patterns[@]}"; do
    for s in "${sizes[@]}"; do
        cat >"$out/ini/$p-$s.ini" <<EOF
[Board]
Source = live
Type = 2
Count = 1
PageWidth = ${s%x*}
PageHeight = ${s#*x}

[Channel0]
Kind = pattern
Pattern = $p
FrameRate = 240

[Channel1]
Kind = pattern
Pattern = $p
FrameRate = 240
EOF
    done
done

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export MALLOC_CHECK_=3 MALLOC_PERTURB_=165
export DRIVER="$driver" LOGS="$out/log" GRABS="$grabs"
# One case: "<pattern>-<size> <result>"; works, refused, fails (another code) or crash.
run_case() {
    local ini="$1" name status result
    name="$(basename "$ini" .ini)"
    set +e
    timeout 120 "$DRIVER" "$ini" "$GRABS" >"$LOGS/$name.log" 2>&1
    status=$?
    set -e
    case "$status" in
    0) result=works ;;
    3) result="refused: $(tail -n 1 "$LOGS/$name.log" | sed 's/^.*: Board\./Board./')" ;;
    2) result="fails: $(tail -n 1 "$LOGS/$name.log")" ;;
    124) result="HANG" ;;
    *) result="CRASH (status $status)" ;;
    esac
    [ "$status" = 0 ] && rm -f "$LOGS/$name.log"
    echo "$name $result"
}
export -f run_case
# shellcheck disable=SC2016 # $1 is the argument of the child shell
find "$out/ini" -name '*.ini' | sort | xargs -P "$(nproc)" -I{} bash -c 'run_case "$1"' _ {} |
    sort -V >"$out/results.txt"

echo "Cases: $(wc -l <"$out/results.txt"), in $out/results.txt"
for kind in works refused fails HANG CRASH; do
    printf '%-8s %s\n' "$kind" "$(grep -c " $kind" "$out/results.txt" || true)"
done
if grep -q -e " CRASH" -e " HANG" -e " fails" "$out/results.txt"; then
    echo "Did not work:"
    grep -e " CRASH" -e " HANG" -e " fails" "$out/results.txt"
    exit 1
fi
