#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, test, run and package the application;
# packages already there are left as they are, so a second run installs nothing and prints
# nothing. It prints one line per step: the package manager's own output goes to build/setup.log,
# whose path and last lines are printed when a step fails.
set -euo pipefail
packages=(
    build-essential cmake ninja-build pkg-config git clang-format
    qt6-base-dev qt6-image-formats-plugins libinih-dev
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    gstreamer1.0-tools
    gstreamer1.0-plugins-bad libgstrtspserver-1.0-dev
    libaravis-dev libusb-1.0-0-dev aravis-tools
    libbenchmark-dev
    fonts-liberation2
    file iproute2
    desktop-file-utils appstream man-db
)
# gstreamer1.0-tools: gst-launch-1.0 makes the clips of the video-file samples.
# libaravis-dev: the GenICam board; libusb-1.0-0-dev because Aravis's pkg-config file asks for it
# and Debian's package does not bring it; aravis-tools: its GigE Vision fake camera, which the
# GenICam test runs in a network namespace of its own (loopback only).
# gstreamer1.0-plugins-bad: srtsrc of the live board's srt:// channels, and the streaming demuxers
# the hazards test and the live-channel fuzz refuse. libgstrtspserver-1.0-dev: the RTSP server
# that the network-channel test serves its stream from, on loopback in a namespace of its own.
# file: dpkg-shlibdeps needs it for the Debian package (scripts/package.sh). iproute2: `ip`, which
# brings loopback up in the network namespaces of the GenICam test and the live-channel fuzz.
# desktop-file-utils, appstream, man-db: the install test validates the menu entry, the metainfo
# and the manual page with them.

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
        echo "setup.sh: ${#missing[@]} package(s) to install (${missing[*]}): run this as root, or install sudo" >&2
        exit 1
    fi
    sudo=(sudo)
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
log="$root/build/setup.log"
mkdir -p "$root/build"
: >"$log"

# Runs one step with its output in the log; on failure the log's path and its end, and exit 1.
step() {
    local what="$1"
    shift
    echo "setup.sh: $what"
    if ! "$@" >>"$log" 2>&1 </dev/null; then
        echo "setup.sh: that failed; the package manager's output is in $log, ending with:" >&2
        tail -n 15 "$log" | sed 's/^/    /' >&2
        exit 1
    fi
}
# sudo asks for the password here, before its prompt would go to the log; it clears the
# environment, so env passes the variable through it.
[ ${#sudo[@]} -eq 0 ] || sudo -v
apt=(${sudo[@]+"${sudo[@]}"} env DEBIAN_FRONTEND=noninteractive apt-get)
step "updating the package lists" "${apt[@]}" update
step "installing ${#missing[@]} package(s): ${missing[*]}" \
    "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
