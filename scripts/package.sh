#!/usr/bin/env bash
# Builds the Debian package of the application in build/package/ (qelsample_<version>_<arch>.deb)
# from a Release build of its own (build/package-build, installed under /usr), then lists what
# the package holds. Install it with: apt-get install ./build/package/qelsample_*.deb (as root)
# Its dependencies are what dpkg-shlibdeps finds (it needs the Debian package "file") plus the
# run-time plug-ins named in cmake/Packaging.cmake.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
build="$root/build/package-build"
out="$root/build/package"

./scripts/setup.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DQEL_BUILD_TESTS=OFF -DQEL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
# The video-file samples are part of the package: without their clips it is not made.
if ! ls "$build"/samples/clips/* >/dev/null 2>&1; then
    echo "package.sh: the build made no clips for the video-file samples (is gstreamer1.0-tools installed?)" >&2
    exit 1
fi

rm -rf "$out"
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
rm -rf "$out/_CPack_Packages"
deb="$(ls "$out"/*.deb)"
echo "== $deb"
dpkg-deb --field "$deb" Package Version Architecture Depends Installed-Size
contents="$(dpkg-deb --contents "$deb" | awk '{print $NF}' | grep -v '/$')"
echo "$contents"
# The program and its plug-ins need the core library beside the plug-ins: without it the package
# would install a program that does not start.
if ! grep -q "^\./usr/lib/.*QELSample/libqelcore\.so$" <<<"$contents"; then
    echo "package.sh: the package lacks the core library <libdir>/QELSample/libqelcore.so" >&2
    exit 1
fi
