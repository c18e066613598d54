#!/usr/bin/env bash
# Sets up, builds and runs every test: a release build, then the same tests
# under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release

run_ctest() {
    local dir="$1"
    xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
        ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 300
}

run_ctest build

if [ "${TORVELIN_SKIP_SANITIZERS:-0}" != "1" ]; then
    scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVELIN_SANITIZE=ON \
        -DTORVELIN_BUILD_FIXTURES=OFF -DTORVELIN_FIXTURE_DIR="$PWD/build/tests/fixtures" \
        -DTORVELIN_BUILD_BENCH=OFF
    export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    run_ctest build-asan
fi
