#!/usr/bin/env bash
# The application-level benchmark: the real QELSample on a private virtual X server against two
# reference programs built beside it (bench/app/), round by round, and a table of the median
# ratios. scripts/bench-app.sh builds the programs and calls this script.
#
#   start-up    exec -> configuration dialog mapped, against a bare Qt Widgets program's
#               exec -> second window mapped (qel_bare_windows: the same two windows, empty);
#   memory      resident memory (VmRSS) after board2 is opened and one grab shown, against the
#               bare program with both windows up; the growth from 640 x 480 to 4096 x 3072
#               pages against the bytes of the two pages themselves;
#   free run    CPU time per second of free run against a plain two-QLabel viewer at 20 frames
#               per second (qel_label_viewer), at the main window's first size and at
#               1280 x 1000, pages of 640 x 480 and 4096 x 3072; the X server's CPU beside it.
#
# Usage: bench/app/measure.sh BUILD_DIR [OUTPUT.md]
# QEL_BENCH_APP_ROUNDS (5) rounds, QEL_BENCH_APP_SECONDS (4) seconds per CPU measurement.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
[ $# -ge 1 ] && [ -f "$1/CMakeCache.txt" ] || {
    echo "usage: measure.sh BUILD_DIR [OUTPUT.md] (BUILD_DIR: a configured build folder)" >&2
    exit 2
}
build="$(realpath "$1")"
output="$(realpath -m "${2:-$build/bench/app-ratios.md}")"
rounds="${QEL_BENCH_APP_ROUNDS:-5}"
seconds="${QEL_BENCH_APP_SECONDS:-4}"
settle=1

# The sources the build was made from: their sample and their commit go with the figures.
source="$(sed -n 's/^QelSample_SOURCE_DIR:STATIC=//p' "$build/CMakeCache.txt")"
[ -d "$source" ] || source="$root"
app="$build/app/QELSample"
watch="$build/bench/app/qel_mapwatch"
bare="$build/bench/app/qel_bare_windows"
viewer="$build/bench/app/qel_label_viewer"
for program in "$app" "$watch" "$bare" "$viewer"; do
    [ -x "$program" ] || { echo "measure.sh: $program was not built" >&2; exit 1; }
done
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || {
        echo "measure.sh: $tool is missing (apt-get install xvfb xdotool)" >&2
        exit 1
    }
done

work="$(mktemp -d)"
xvfb_pid=""
running=()
runs=0
cleanup() {
    for pid in "${running[@]}"; do kill "$pid" 2>/dev/null || true; done
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "measure.sh: $*" >&2
    exit 1
}

# A virtual X server of its own, on the first free display number (it writes the number).
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$work/display")"
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QEL_TRACE QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR

# board2 as it is, and the same board with the largest pages it takes.
mkdir "$work/conf"
small="$work/conf/board2.ini"
large="$work/conf/board2-4096x3072.ini"
cp "$source/samples/board2.ini" "$small"
sed -e 's/^PageWidth *=.*/PageWidth = 4096/' -e 's/^PageHeight *=.*/PageHeight = 3072/' \
    "$source/samples/board2.ini" >"$large"
grep -q '^PageWidth = 4096' "$large" && grep -q '^PageHeight = 3072' "$large" \
    || fail "samples/board2.ini has no PageWidth and PageHeight lines to change"

# --- one watched program --------------------------------------------------------------------

# Starts a program under the map watcher; sets pid (the program) and log (the watcher's lines).
start() {
    local name="$1"
    shift
    # Each run's files are its own: a later run never reads an earlier one's lines.
    runs=$((runs + 1))
    name="$runs-$name"
    log="$work/$name.log" out="$work/$name.out" err="$work/$name.err"
    "$watch" "$log" "$@" >"$out" 2>"$err" &
    running+=($!)
    watcher=$!
    for _ in $(seq 100); do
        [ -s "$log" ] && break
        sleep 0.05
    done
    pid="$(awk '$1 == "pid" { print $2 }' "$log")"
    [ -n "$pid" ] || fail "$name did not start: $(cat "$err")"
    running+=("$pid")
}

# Waits for the first map of a window whose title matches the pattern; sets map_ms, map_window,
# map_width and map_height.
wait_map() {
    local pattern="$1" line=""
    for _ in $(seq 200); do
        line="$(awk -v p="$pattern" '$1 == "map" { t = $0; for (i = 0; i < 5; i++) sub(/^[^ ]+ /, "", t); if (t ~ p) { print; exit } }' "$log")"
        [ -n "$line" ] && break
        grep -q '^exit' "$log" && break
        sleep 0.05
    done
    [ -n "$line" ] || fail "no window '$pattern' appeared; the program said: $(tail -n 5 "$err")"
    read -r _ map_ms map_window map_width map_height _ <<<"$line"
}

wait_unmap() {
    for _ in $(seq 200); do
        awk -v w="$1" '$1 == "unmap" && $3 == w { found = 1 } END { exit !found }' "$log" && return
        sleep 0.05
    done
    fail "window $1 did not close"
}

# Any window but the expected ones (a message box) makes the run worthless.
only_windows() {
    local others
    others="$(awk -v p="$1" '$1 == "map" { t = $0; for (i = 0; i < 5; i++) sub(/^[^ ]+ /, "", t); if (t !~ p) print t }' "$log")"
    [ -z "$others" ] || fail "unexpected window: $others"
}

stop() {
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 100); do
        grep -q '^exit' "$log" && break
        sleep 0.05
    done
    grep -q '^exit' "$log" || kill -KILL "$pid" 2>/dev/null || true
    wait "$watcher" 2>/dev/null || true
    running=()
}

# Run time of all of a process's threads in nanoseconds.
cpu_ns() {
    cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f", s }'
}

rss_kb() {
    awk '$1 == "VmRSS:" { print $2 }' /proc/"$1"/status
}

# CPU milliseconds per second of the program and of the X server over the measuring time; sets
# cpu_program and cpu_server.
measure_cpu() {
    local p0 x0 t0 p1 x1 t1
    sleep "$settle"
    p0="$(cpu_ns "$pid")" x0="$(cpu_ns "$xvfb_pid")" t0="$(date +%s%N)"
    sleep "$seconds"
    p1="$(cpu_ns "$pid")" x1="$(cpu_ns "$xvfb_pid")" t1="$(date +%s%N)"
    cpu_program="$(awk -v a="$p0" -v b="$p1" -v t="$t0" -v u="$t1" 'BEGIN { printf "%.2f", (b - a) / (u - t) * 1000 }')"
    cpu_server="$(awk -v a="$x0" -v b="$x1" -v t="$t0" -v u="$t1" 'BEGIN { printf "%.2f", (b - a) / (u - t) * 1000 }')"
}

# Clicks a point of a window given in twips, with the window's pixels per twip.
click_twips() {
    local window="$1" x="$2" y="$3"
    xdotool mousemove --window "$window" \
        "$(awk -v v="$x" -v s="$4" 'BEGIN { printf "%d", v * s }')" \
        "$(awk -v v="$y" -v s="$5" 'BEGIN { printf "%d", v * s }')" click 1
}

record() { echo "$1 $2" >>"$work/results"; }

# --- the programs ---------------------------------------------------------------------------

main_title='^QELSample - Video Capture'
dialog_title='^Selection Of The Video Configuration'

# $1 the pages' name (640x480 or 4096x3072), $2 the configuration, $3 "check" to trace the run
# and check that it opened the file and grabbed.
run_app() {
    local pages="$1" conf="$2" check="${3:-}" sx sy main grabs
    if [ "$check" = check ]; then export QEL_TRACE="$work/trace-$pages.txt"; fi
    start "app-$pages" "$app" --config "$conf"
    unset QEL_TRACE
    wait_map "$main_title"
    main="$map_window"
    sx="$(awk -v w="$map_width" 'BEGIN { print w / 8490 }')"
    sy="$(awk -v h="$map_height" 'BEGIN { print h / 7965 }')"
    record "app/main-mapped/$pages" "$map_ms"
    wait_map "$dialog_title"
    record "app/dialog-mapped/$pages" "$map_ms"
    # The dialog opens with the file selected; its OK button confirms it.
    local dialog="$map_window" dx dy
    dx="$(awk -v w="$map_width" 'BEGIN { print w / 8070 }')"
    dy="$(awk -v h="$map_height" 'BEGIN { print h / 5010 }')"
    sleep 0.3
    click_twips "$dialog" $((5880 + 2055 / 2)) $((4560 + 375 / 2)) "$dx" "$dy"
    wait_unmap "$dialog"
    # The opening pauses 350 ms and makes a test grab; then one grab with the Grab button.
    sleep 1
    click_twips "$main" $((1680 + 1215 / 2)) $((120 + 435 / 2)) "$sx" "$sy"
    sleep 1
    only_windows "$main_title|$dialog_title"
    record "app/rss/$pages" "$(rss_kb "$pid")"
    if [ "$check" = check ]; then
        grep -q "ConfFile = \".*$(basename "$conf")\"" "$work/trace-$pages.txt" \
            || fail "$(basename "$conf") was not opened: $(cat "$err")"
        grabs="$(grep -c '\.Grab(' "$work/trace-$pages.txt" || true)"
        [ "$grabs" -ge 2 ] || fail "the Grab button was not pressed (grabs: $grabs)"
    fi
    click_twips "$main" $((3000 + 1215 / 2)) $((120 + 435 / 2)) "$sx" "$sy"
    measure_cpu
    record "app/cpu/$pages/first" "$cpu_program"
    record "app/xcpu/$pages/first" "$cpu_server"
    xdotool windowsize "$main" 1280 1000
    measure_cpu
    record "app/cpu/$pages/1280x1000" "$cpu_program"
    record "app/xcpu/$pages/1280x1000" "$cpu_server"
    only_windows "$main_title|$dialog_title"
    if [ "$check" = check ]; then
        local now
        now="$(grep -c '\.Grab(' "$work/trace-$pages.txt" || true)"
        [ "$now" -ge $((grabs + 10 * seconds)) ] \
            || fail "free run did not run at $pages (grabs $grabs, then $now)"
    fi
    stop
}

run_bare() {
    start bare "$bare"
    wait_map '^Bare main window'
    record "bare/main-mapped" "$map_ms"
    wait_map '^Bare dialog'
    record "bare/second-mapped" "$map_ms"
    sleep 1
    record "bare/rss" "$(rss_kb "$pid")"
    stop
}

run_viewer() {
    local pages="$1" main
    start "viewer-$pages" "$viewer" "$pages"
    wait_map '^Label viewer'
    main="$map_window"
    measure_cpu
    record "viewer/cpu/$pages/first" "$cpu_program"
    record "viewer/xcpu/$pages/first" "$cpu_server"
    record "viewer/rss/$pages" "$(rss_kb "$pid")"
    xdotool windowsize "$main" 1280 1000
    local before after
    before="$(tail -n 1 "$out")"
    measure_cpu
    after="$(tail -n 1 "$out")"
    record "viewer/cpu/$pages/1280x1000" "$cpu_program"
    record "viewer/xcpu/$pages/1280x1000" "$cpu_server"
    record "viewer/fps/$pages" "$(awk -v a="$before" -v b="$after" 'BEGIN { split(a, x); split(b, y); printf "%.1f", (y[2] - x[2]) / (y[3] - x[3]) * 1000 }')"
    stop
}

# --- the rounds -----------------------------------------------------------------------------

# A round that is not counted: it fills the caches, and checks with the call trace that the
# application opens each file and grabs.
echo "measure.sh: warming up and checking on $DISPLAY"
saved_seconds="$seconds"
seconds=1
: >"$work/results"
run_app 640x480 "$small" check
run_app 4096x3072 "$large" check
run_bare
run_viewer 640x480
seconds="$saved_seconds"
: >"$work/results"

# The programs take turns within a round, in the opposite order in every other round, so that
# a change of the machine's load falls on both sides.
order=(app-small bare viewer-small app-large viewer-large)
for round in $(seq "$rounds"); do
    echo "measure.sh: round $round of $rounds"
    steps=("${order[@]}")
    if [ $((round % 2)) -eq 0 ]; then
        steps=()
        for ((i = ${#order[@]} - 1; i >= 0; i--)); do steps+=("${order[i]}"); done
    fi
    for step in "${steps[@]}"; do
        case "$step" in
        app-small) run_app 640x480 "$small" ;;
        app-large) run_app 4096x3072 "$large" ;;
        bare) run_bare ;;
        viewer-small) run_viewer 640x480 ;;
        viewer-large) run_viewer 4096x3072 ;;
        esac
    done
    echo "round $round" >>"$work/results"
done

# --- the table ------------------------------------------------------------------------------

# The results by round: "round N" ends each round's lines.
values() { awk -v k="$1" '$1 == k { print $2 }' "$work/results"; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Per round: the value of an awk expression over the round's values v["key"].
per_round() {
    awk "\$1 == \"round\" { printf \"%.6f\\n\", $1; delete v; next } { v[\$1] = \$2 }" "$work/results"
}

table="$work/table.md"
# QEL_BENCH_APP_COMMIT names the sources where they are not a git checkout (an exported tree).
if [ -n "${QEL_BENCH_APP_COMMIT:-}" ]; then
    commit="$QEL_BENCH_APP_COMMIT"
elif commit="$(git -C "$source" rev-parse --short HEAD 2>/dev/null)"; then
    [ -z "$(git -C "$source" status --porcelain -- app sdk platform views)" ] \
        || commit="$commit with uncommitted changes"
else
    commit="unknown"
fi
{
    echo "## Application-level ratios"
    echo
    echo "$(date -u '+%Y-%m-%d %H:%M UTC'), commit $commit, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //') ($(nproc) logical CPUs), $(grep -m1 '^CMAKE_BUILD_TYPE' "$build/CMakeCache.txt" | sed 's/.*=//') build,"
    echo "Xvfb 1920x1200x24, $rounds rounds of $seconds s per CPU figure; each value the median over the rounds, each ratio the median of the rounds' ratios (their range beside it)."
    echo
    echo "| measured | reference | measured | reference | ratio | range | target | |"
    echo "| --- | --- | ---: | ---: | ---: | --- | ---: | --- |"
} >"$table"
missed=0
# row MEASURED REFERENCE UNIT MEXPR REXPR LIMIT NOTE [SCALE]: the expressions over a round's
# values give the measured and the reference figure; their ratio is taken round by round.
row() {
    local measured="$1" reference="$2" unit="$3" mexpr="$4" rexpr="$5" limit="$6" note="$7"
    local scale="${8:-1}" mv rv ratios ratio lo hi verdict
    mv="$(per_round "$mexpr" | median)"
    rv="$(per_round "$rexpr" | median)"
    ratios="$(per_round "($rexpr) != 0 ? ($mexpr) / ($rexpr) : -1")"
    ratio="$(echo "$ratios" | median)"
    lo="$(echo "$ratios" | sort -g | head -n 1)"
    hi="$(echo "$ratios" | sort -g | tail -n 1)"
    verdict="$note"
    if [ -n "$limit" ]; then
        if awk -v r="$ratio" -v l="$limit" 'BEGIN { exit !(r <= l) }'; then
            verdict="met; $note"
        else
            verdict="MISSED; $note"
            missed=$((missed + 1))
        fi
    fi
    printf '| %s | %s | %.1f %s | %.1f %s | %.2f | %.2f - %.2f | %s | %s |\n' "$measured" \
        "$reference" "$(awk -v v="$mv" -v s="$scale" 'BEGIN { print v * s }')" "$unit" \
        "$(awk -v v="$rv" -v s="$scale" 'BEGIN { print v * s }')" "$unit" "$ratio" "$lo" "$hi" \
        "${limit:+<= $limit}" "$verdict" >>"$table"
}

# The bytes of two pages of 4096 x 3072 less two of 640 x 480, in KiB as VmRSS counts.
growth_kb=$(((4096 * 3072 - 640 * 480) * 2 / 1024))
v() { echo "v[\"$1\"]"; }
row "QELSample, board2 opened, one grab" "bare program, both windows up" MiB \
    "$(v app/rss/640x480)" "$(v bare/rss)" 1.3 "resident memory (VmRSS)" 0.0009765625
row "QELSample's growth, pages 640x480 -> 4096x3072" "the two pages' growth" MiB \
    "$(v app/rss/4096x3072) - $(v app/rss/640x480)" "$growth_kb" 1.1 "resident memory (VmRSS)" \
    0.0009765625
row "label viewer's growth, pages 640x480 -> 4096x3072" "the two pages' growth" MiB \
    "$(v viewer/rss/4096x3072) - $(v viewer/rss/640x480)" "$growth_kb" "" \
    "for comparison: the viewer keeps its two pages" 0.0009765625
row "QELSample exec -> configuration dialog mapped" "bare exec -> second window mapped" ms \
    "$(v app/dialog-mapped/640x480)" "$(v bare/second-mapped)" 1.5 "start-up"
row "QELSample exec -> main window mapped" "bare exec -> main window mapped" ms \
    "$(v app/main-mapped/640x480)" "$(v bare/main-mapped)" "" "start-up, the first window"
for pages in 640x480 4096x3072; do
    for size in first 1280x1000; do
        label="window $size"
        [ "$size" = first ] && label="window at its first size"
        row "QELSample free run, pages $pages, $label" "label viewer, 20 frames/s" "ms/s" \
            "$(v "app/cpu/$pages/$size")" "$(v "viewer/cpu/$pages/$size")" 0.5 \
            "CPU time per second of the program"
        row "X server during QELSample's free run" "X server during the viewer's" "ms/s" \
            "$(v "app/xcpu/$pages/$size")" "$(v "viewer/xcpu/$pages/$size")" "" \
            "CPU time per second of the X server"
    done
done
{
    echo
    echo "The label viewer made $(values viewer/fps/640x480 | median) frames per second with 640x480 pages and $(values viewer/fps/4096x3072 | median) with 4096x3072 pages (window 1280x1000)."
    echo
    echo "Targets missed: $missed (the run took $SECONDS s)"
} >>"$table"

mkdir -p "$(dirname "$output")"
cp "$table" "$output.tmp"
mv "$output.tmp" "$output"
cat "$table"
echo
echo "Table written to $output"
