#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in build-test/,
# runs every test, then builds the fuzz targets with clang and runs each one briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=${QAPT_JOBS:-$(nproc)}
# The compiler cache is shared by every checkout on this machine (CI builds a fresh clone).
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQAPT_SANITIZE=ON >/dev/null
cmake --build build-test -j "$jobs"
# A failed test is run once more only when the leak checker's tracer crashed at its exit (a fault
# of some virtual machines); the rerun is named, and any other failure fails at once.
bash scripts/run_ctest.sh build-test "$jobs"

# Fuzz smoke runs: every target, a few seconds each.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQAPT_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$jobs" --target fuzz_all
bash tests/fuzz/smoke.sh build-fuzz
