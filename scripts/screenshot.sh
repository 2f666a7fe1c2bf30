#!/usr/bin/env bash
# Makes docs/screenshot.png, the picture of the main window in the README: builds the application
# (scripts/build.sh dev), starts it from the samples folder on a virtual X display, answers the
# configuration dialog with board2.ini by keyboard, presses Grab with the mouse and saves the main
# window. Both views then show the simulated board's pages.
# Usage: scripts/screenshot.sh [output.png]
# QEL_BUILD_DIR=build/other skips the build and starts the application built there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(realpath -m "${1:-$root/docs/screenshot.png}")"

if [ -z "${QEL_BUILD_DIR:-}" ]; then
    "$root/scripts/build.sh" dev QELSample qelsamples
    app="$root/build/dev/app/QELSample"
else
    app="$(realpath "$QEL_BUILD_DIR")/app/QELSample"
fi
[ -x "$app" ] || { echo "screenshot.sh: no application at $app" >&2; exit 1; }
# The virtual display, the keyboard and mouse, and the capture: installed here when missing, as
# scripts/setup.sh installs the build's packages (only this script needs them).
missing=()
command -v xvfb-run >/dev/null || missing+=(xvfb xauth)
command -v xdotool >/dev/null || missing+=(xdotool)
command -v import >/dev/null && command -v convert >/dev/null || missing+=(imagemagick)
if [ ${#missing[@]} -gt 0 ]; then
    echo "screenshot.sh: installing ${missing[*]}"
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Runs on the virtual display: $1 the application, $2 the trace file, $3 the raw capture.
cat >"$work/inside.sh" <<'EOF'
set -euo pipefail
app="$1" trace="$2" shot="$3"
cd "$(dirname "$0")/samples"
QEL_TRACE="$trace" QT_QPA_PLATFORM=xcb "$app" >"$(dirname "$trace")/app.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
# Without a window manager the windows keep the places the program gives them and take the
# keyboard only when told to.
dialog="$(timeout 30 xdotool search --sync --onlyvisible --name 'Selection Of The Video Configuration' | head -n 1)"
xdotool windowfocus --sync "$dialog"
sleep 0.5
# The focus starts in the drive list: two tabs reach the file list, where typing picks the file,
# a third reaches OK.
xdotool key --delay 100 Tab Tab
xdotool type --delay 50 'board2.'
xdotool key --delay 100 Tab space
main="$(timeout 30 xdotool search --sync --onlyvisible --name '^QELSample - Video Capture' | head -n 1)"
sleep 1
# Grab's button sits at 112, 8 (pixels) in the window, 81 x 29 wide.
xdotool mousemove --window "$main" 150 22 click 1
sleep 1.5
import -window "$main" "$shot"
EOF

# The dialog lists the files of the folder the application starts in: a copy of the samples
# folder, so that the run leaves nothing behind in the work tree.
cp -r "$root/samples" "$work/samples"
rm -rf "$work/samples/clips"
xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/inside.sh" "$app" "$work/trace.txt" \
    "$work/raw.png"

# The trace proves the window shows what the README says: board2.ini opened, and a grab made
# after the set-up's test grab.
grep -q 'ConfFile = ".*board2\.ini"' "$work/trace.txt" || {
    echo "screenshot.sh: board2.ini was not opened; the application said:" >&2
    cat "$work/app.log" >&2
    exit 1
}
grabs="$(grep -c '\.Grab(' "$work/trace.txt" || true)"
[ "$grabs" -ge 2 ] || {
    echo "screenshot.sh: Grab was not pressed (grabs in the trace: $grabs)" >&2
    exit 1
}
mkdir -p "$(dirname "$out")"
convert "$work/raw.png" -strip -colors 128 "PNG8:$out.tmp"
mv "$out.tmp" "$out"
echo "screenshot.sh: wrote $out ($(stat -c %s "$out") bytes)"
