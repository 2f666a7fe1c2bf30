#!/usr/bin/env bash
# Renders the 256 x 256 PNG icon from the SVG beside it. The PNG is kept in the repository so
# that a build needs no SVG renderer; run this after changing the SVG (needs rsvg-convert from
# the Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
rsvg-convert --width 256 --height 256 org.qelsample.QELSample.svg -o org.qelsample.QELSample.png.tmp
mv org.qelsample.QELSample.png.tmp org.qelsample.QELSample.png
