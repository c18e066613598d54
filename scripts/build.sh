#!/usr/bin/env bash
# build.sh DIR [cmake options...] [-- target...]: configures and builds one build
# folder with every core; everything, or only the targets named after "--".
set -euo pipefail
cd "$(dirname "$0")/.."
dir="$1"; shift

options=()
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do
    options+=("$1"); shift
done
[ "$#" -gt 0 ] && shift # the "--"
targets=()
for t in "$@"; do targets+=(--target "$t"); done

launcher=()
if command -v ccache >/dev/null; then
    export CCACHE_DIR="${CCACHE_DIR:-/var/cache/torvelin-ccache}"
    export CCACHE_BASEDIR="$PWD"
    export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
    # Debug-info builds (the sanitizer one) would otherwise hash the build
    # folder, so a clone elsewhere could never reuse the cache.
    export CCACHE_NOHASHDIR=true
    # Sources compiled against a precompiled header are cached only with these.
    export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

cmake -S . -B "$dir" -G Ninja "${launcher[@]}" "${options[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
