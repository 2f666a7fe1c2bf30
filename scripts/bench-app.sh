#!/usr/bin/env bash
# The application-level benchmark: the real program on a private virtual X server against a bare
# Qt Widgets program (resident memory, start-up) and a plain two-QLabel viewer (CPU of free run),
# round by round, with a table of the median ratios (bench/app/measure.sh says what each figure
# is). It takes about four minutes; it is neither a test nor part of CI.
# Usage: scripts/bench-app.sh [BUILD_DIR]
#   without BUILD_DIR it builds the dev preset (scripts/build.sh) and measures build/dev;
#   with one it builds the programs there (an already configured build folder).
# QEL_BENCH_APP_ROUNDS (5) and QEL_BENCH_APP_SECONDS (4, per CPU figure) change the run's length.
# The table is printed and written to BUILD_DIR/bench/app-ratios.md.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
targets=(QELSample qel_mapwatch qel_bare_windows qel_label_viewer)

# The virtual display, the pointer and the X library the map watcher is built on: installed here
# when missing, as scripts/screenshot.sh does (only these scripts need them).
missing=()
command -v Xvfb >/dev/null || missing+=(xvfb)
command -v xdotool >/dev/null || missing+=(xdotool)
pkg-config --exists xcb 2>/dev/null || missing+=(libxcb1-dev)
if [ ${#missing[@]} -gt 0 ]; then
    echo "bench-app.sh: installing ${missing[*]}"
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ $# -eq 0 ]; then
    "$root/scripts/build.sh" dev "${targets[@]}"
    build="$root/build/dev"
else
    build="$(realpath "$1")"
    [ -f "$build/CMakeCache.txt" ] || { echo "bench-app.sh: $build is not a build folder" >&2; exit 1; }
    # A new libxcb1-dev is seen only by a fresh configure.
    cmake "$build" >/dev/null
    cmake --build "$build" -j "$(( $(nproc) < 6 ? $(nproc) : 6 ))" --target "${targets[@]}" || {
        echo "bench-app.sh: the programs are built with QEL_BUILD_BENCH=ON and libbenchmark-dev" >&2
        exit 1
    }
fi
exec "$root/bench/app/measure.sh" "$build" "$build/bench/app-ratios.md"
