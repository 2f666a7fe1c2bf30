#!/usr/bin/env bash
# Configures and builds one preset (dev by default); with target names after the preset, only
# those targets and what they need.
# Usage: scripts/build.sh [preset] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-dev}"
shift || true
targets=()
if [ $# -gt 0 ]; then
    targets=(--target "$@")
fi
./scripts/setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)" "${targets[@]}"
