#!/usr/bin/env bash
# Drives the built application on a virtual X display under a window manager (openbox) and takes
# screenshots of what a user sees: live-v4l2.ini without cameras (the message box, then the
# views' boxes naming the missing device), fail-every-5th-grab.ini in free run (the halt's
# message, then the reason in the views and in the log window), and the first look of board2.ini
# and live-testpattern.ini (the hint, then a grab). Not part of CI; look at the pictures.
# Usage: scripts/check-reasons.sh [folder]   (default: build/dev/reasons)
# Needs xvfb-run, xdotool, openbox and ImageMagick's import.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(realpath -m "${1:-$root/build/dev/reasons}")"
app="$(realpath "${QEL_BUILD_DIR:-$root/build/dev}")/app/QELSample"
[ -x "$app" ] || { echo "check-reasons.sh: no application at $app" >&2; exit 1; }
for tool in xvfb-run xdotool openbox import; do
    command -v "$tool" >/dev/null || { echo "check-reasons.sh: $tool is missing" >&2; exit 1; }
done
mkdir -p "$out"

cat >"$out/inside.sh" <<'INSIDE'
set -euo pipefail
app="$1" samples="$2" out="$3"
openbox >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true' EXIT
sleep 1

# Starts the application on a sample, confirms the preselected file with OK and waits for the
# main window (or a message box over it).
start() {
    QT_QPA_PLATFORM=xcb "$app" --config "$samples/$1" >"$out/${1%.ini}.log" 2>&1 &
    pid=$!
    local dialog
    dialog="$(timeout 30 xdotool search --sync --onlyvisible --name 'Selection Of The Video Configuration' | head -n 1)"
    xdotool windowactivate --sync "$dialog"
    sleep 0.5
    # The focus starts in the drive list; three tabs reach OK.
    xdotool key --delay 100 Tab Tab Tab space
    main="$(timeout 30 xdotool search --sync --onlyvisible --name '^QELSample - Video Capture' | head -n 1)"
    sleep 3
}
shot() { sleep 1; import -window root "$out/$1.png"; }
stop() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; sleep 0.5; }
# Closes the message box that is shown, with the keyboard as a user does.
closeBox() {
    local box
    box="$(timeout 20 xdotool search --sync --onlyvisible --name '^(Error|QELSample)$' | head -n 1)"
    xdotool windowactivate --sync "$box" key Return
}

start live-v4l2.ini
shot v4l2-1-message
closeBox
shot v4l2-2-after-message
stop

start fail-every-5th-grab.ini
xdotool windowactivate --sync "$main" key F6
sleep 1
shot every5th-1-message
closeBox
sleep 0.5
xdotool windowactivate --sync "$main" key F4
shot every5th-2-log-and-views
stop

for sample in board2.ini live-testpattern.ini; do
    start "$sample"
    shot "${sample%.ini}-1-first-look"
    xdotool windowactivate --sync "$main" key F5 key F5 key F5
    shot "${sample%.ini}-2-after-grabs"
    stop
done
INSIDE

xvfb-run -a -s "-screen 0 1280x1024x24" bash "$out/inside.sh" "$app" "$root/samples" "$out"
ls "$out"/*.png
