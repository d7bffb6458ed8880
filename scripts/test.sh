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

# Each phase says its wall time and the processor time of everything it ran (user + system),
# so a run on a loaded machine still tells what a run on fewer cores costs.
cpu_file=$(mktemp)
trap 'rm -f "$cpu_file"' EXIT
# The user + system seconds of this shell's finished children (times runs in this shell, not a subshell).
children_cpu() {
  awk 'NR == 2 { s = 0; for (i = 1; i <= 2; i++) { split($i, p, /[ms]/); s += p[1] * 60 + p[2] } print s }' "$cpu_file"
}
phase() {
  local name=$1 wall0=$EPOCHREALTIME cpu0 cpu1 rc=0
  shift
  times >"$cpu_file"
  cpu0=$(children_cpu)
  "$@" || rc=$?
  times >"$cpu_file"
  cpu1=$(children_cpu)
  awk -v n="$name" -v w0="$wall0" -v w1="$EPOCHREALTIME" -v c0="$cpu0" -v c1="$cpu1" \
    'BEGIN { printf "phase %-10s wall %7.1f s  cpu %7.1f s\n", n, w1 - w0, c1 - c0 }'
  return $rc
}

# The test build keeps line tables only (-g1): a sanitizer's report names every frame's file and
# line, and the build costs a fifth less than with full debug information.
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQAPT_SANITIZE=ON \
  -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 >/dev/null
phase build cmake --build build-test -j "$jobs"
# A failed test is run once more only when the leak checker's tracer crashed at its exit (a fault
# of some virtual machines); the rerun is named, and any other failure fails at once. Most tests
# wait more than they compute (processes, timers, windows), so twice as many run as there are
# cores.
phase ctest bash scripts/run_ctest.sh build-test "$((jobs * 2))"

# Fuzz smoke runs: every target, a few seconds each (optimised as fuzzing usually is: -O1 with
# line tables).
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQAPT_FUZZ=ON \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" >/dev/null
phase fuzz-build cmake --build build-fuzz -j "$jobs" --target fuzz_all
phase fuzz-smoke bash tests/fuzz/smoke.sh build-fuzz "$jobs"
