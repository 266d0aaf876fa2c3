#!/usr/bin/env bash
# The whole check of a fresh machine: install what is needed, build, run every test.
# Then a second tree with AddressSanitizer and UndefinedBehaviorSanitizer runs the same tests
# (QOR_SANITIZE_RUN=0 skips it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
BUILD_DIR=${BUILD_DIR:-$root/build} "$root/scripts/build.sh"
ctest --test-dir "${BUILD_DIR:-$root/build}" --output-on-failure -j "$(nproc)" --timeout 600

if [ "${QOR_SANITIZE_RUN:-1}" = "1" ]; then
    BUILD_DIR="${BUILD_DIR:-$root/build}-asan" "$root/scripts/build.sh" -DQOR_SANITIZE=ON -DQOR_BUILD_BENCHMARKS=OFF
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir "${BUILD_DIR:-$root/build}-asan" --output-on-failure -j "$(nproc)" --timeout 900
fi
