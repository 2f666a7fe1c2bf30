#!/usr/bin/env bash
# Builds the application and the samples' clips (not the tests and benchmarks: scripts/test.sh and
# scripts/bench.sh build those) and starts it from the samples folder, so that the configuration
# dialog lists the sample files.
# The video-file samples play the clips the build makes in build/dev/samples/clips. They look for
# them in "clips" beside themselves, so samples/clips is a link to that folder, made here; a real
# folder samples/clips (clips of your own) is left alone.
# Its arguments go to the program (see docs/command-line.md); since the program starts in samples/,
# a relative path given to --config is made absolute against the caller's folder first.
set -euo pipefail
caller="$(pwd)"
absolute() {
    case "$1" in
        /*) printf '%s' "$1" ;;
        *) printf '%s/%s' "$caller" "$1" ;;
    esac
}
args=()
while [ $# -gt 0 ]; do
    case "$1" in
        --config=* | -config=*)
            value="${1#*=}"
            if [ -n "$value" ]; then args+=("${1%%=*}=$(absolute "$value")"); else args+=("$1"); fi
            ;;
        --config | -config)
            args+=("$1")
            if [ $# -gt 1 ]; then
                shift
                # An empty name stays empty, so that the program refuses it.
                if [ -n "$1" ]; then args+=("$(absolute "$1")"); else args+=(""); fi
            fi
            ;;
        *) args+=("$1") ;;
    esac
    shift
done
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh" dev QELSample qelsamples
link="$root/samples/clips"
if [ -L "$link" ] || [ ! -e "$link" ]; then
    ln -sfn ../build/dev/samples/clips "$link"
else
    echo "run.sh: samples/clips is a folder of its own; the clips the build makes are in build/dev/samples/clips" >&2
fi
cd "$root/samples"
exec "$root/build/dev/app/QELSample" ${args[@]+"${args[@]}"}
