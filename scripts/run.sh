#!/usr/bin/env bash
# Sets up, builds and runs the system's main job.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release

if [ -x build/TORVELIN_artefacts/Release/TORVELIN ]; then
    if [ -z "${DISPLAY:-}" ]; then
        echo "No display: running under Xvfb (xvfb-run -a build/TORVELIN_artefacts/Release/TORVELIN)."
        exec xvfb-run -a -s "-screen 0 1280x1024x24" build/TORVELIN_artefacts/Release/TORVELIN "$@"
    fi
    exec build/TORVELIN_artefacts/Release/TORVELIN "$@"
fi

exec build/bench/torvelin_bench "$@"
