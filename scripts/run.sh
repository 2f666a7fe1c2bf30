#!/usr/bin/env bash
# Builds the application and the samples' clips (not the tests and benchmarks: scripts/test.sh and
# scripts/bench.sh build those) and starts it from the samples folder, so that the configuration
# dialog lists the sample files.
# The video-file samples play the clips the build makes in build/dev/samples/clips. They look for
# them in "clips" beside themselves, so samples/clips is a link to that folder, made here; a real
# folder samples/clips (clips of your own) is left alone.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh" dev QELSample qelsamples
link="$root/samples/clips"
if [ -L "$link" ] || [ ! -e "$link" ]; then
    ln -sfn ../build/dev/samples/clips "$link"
else
    echo "run.sh: samples/clips is a folder of its own; the clips the build makes are in build/dev/samples/clips" >&2
fi
cd "$root/samples"
exec "$root/build/dev/app/QELSample" "$@"
