#!/usr/bin/env bash
# Builds the application and starts it on the simulated board, from the samples folder so that
# the configuration dialog lists the sample files.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh" dev
cd "$root/samples"
exec "$root/build/dev/app/QELSample"
