#!/usr/bin/env bash
# Sets up, builds and runs every test: a release build, then the same tests under
# AddressSanitizer with UndefinedBehaviorSanitizer (leaks included), then under
# ThreadSanitizer. The sanitizer builds host the release build's fixture plug-ins
# and build no benchmarks. A test that leaves a process running fails the run
# rather than hanging it (scripts/run_contained.py).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release

# run_ctest DIR JOBS: every test of a build, JOBS at a time.
run_ctest() {
    local dir="$1" jobs="$2"; shift 2
    xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
        scripts/run_contained.py ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300 "$@"
}

run_ctest build "$(nproc)"

if [ "${TORVELIN_SKIP_SANITIZERS:-0}" != "1" ]; then
    # Instrumented code on a small machine is slow: the tests' waits stretch.
    export TORVELIN_TEST_WAIT_SCALE=4
    # Much of an instrumented test's time is spent waiting (for the message
    # loop, the simulated device's clock, child processes): more tests than
    # cores keep the cores busy.
    sanitized_jobs=$(( $(nproc) * 2 ))
    # Line tables are all a sanitizer report needs, and full debug information
    # would cost a third more compile time; -O1 compiles in two thirds of the
    # time of -O2 and is what the sanitizers are designed for.
    sanitized=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
               "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" -DTORVELIN_BUILD_BENCH=OFF
               -DTORVELIN_BUILD_FIXTURES=OFF -DTORVELIN_FIXTURE_DIR="$PWD/build/tests/fixtures")

    scripts/build.sh build-asan "${sanitized[@]}" -DTORVELIN_SANITIZE=ON
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    # TLS is no root for the leak check: see tests/lsan.supp.
    export LSAN_OPTIONS="use_tls=0:suppressions=$PWD/tests/lsan.supp"
    run_ctest build-asan "$sanitized_jobs"
    unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS

    scripts/build.sh build-tsan "${sanitized[@]}" -DTORVELIN_SANITIZE=thread
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp"
    run_ctest build-tsan "$sanitized_jobs"
    unset TSAN_OPTIONS
fi
