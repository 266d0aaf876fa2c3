#!/usr/bin/env bash
# The whole check of a fresh machine: install what is needed, build, run every test.
# Then a second tree with AddressSanitizer and UndefinedBehaviorSanitizer runs the same tests
# (QOR_SANITIZE_RUN=0 skips it). QOR_JOBS limits the parallel jobs (default: every core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
jobs=${QOR_JOBS:-$(nproc)}
export QOR_JOBS=$jobs
sanitize=${QOR_SANITIZE_RUN:-1}
stages=$([ "$sanitize" = "1" ] && echo 5 || echo 3)
started=$SECONDS
stage() { # <number> <what>
    echo "[test] stage $1 of $stages: $2 ($(( (SECONDS - started) / 60 )) min so far)"
}

stage 1 "packages"
"$root/scripts/install-deps.sh"

export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
stage 2 "plain build in $build"
BUILD_DIR="$build" "$root/scripts/build.sh"
stage 3 "every test of the plain build"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600

if [ "$sanitize" = "1" ]; then
    stage 4 "build with AddressSanitizer and UndefinedBehaviorSanitizer in $build-asan"
    BUILD_DIR="$build-asan" "$root/scripts/build.sh" -DQOR_SANITIZE=ON -DQOR_BUILD_BENCHMARKS=OFF
    stage 5 "every test of the sanitizer build"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir "$build-asan" --output-on-failure -j "$jobs" --timeout 900
fi
echo "[test] every stage passed in $(( (SECONDS - started) / 60 )) min"
