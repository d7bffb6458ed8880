#!/usr/bin/env bash
# scripts/run_ctest.sh on a small project: a test whose first run ends in the leak checker's
# tracer crash is run again and named; a test that fails otherwise fails the run without a rerun.
set -uo pipefail
root=${1:?source folder}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src"
cat > "$work/src/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.20)
project(reruns NONE)
enable_testing()
add_test(NAME passes COMMAND sh -c "exit 0")
# Fails once with the tracer's message, then passes.
add_test(NAME tracer COMMAND sh -c "if [ -e \"$ENV{MARK}\" ]; then exit 0; fi; touch \"$ENV{MARK}\"; echo 'Tracer caught signal 11: addr=0x0 pc=0x0 sp=0x0'; echo '==1==LeakSanitizer has encountered a fatal error.'; exit 1")
if(WITH_PLAIN_FAILURE)
  add_test(NAME plain COMMAND sh -c "echo 'Expected equality of these values'; exit 1")
endif()
CM
fail() { echo "FAIL: $*"; exit 1; }
for plain in OFF ON; do
  rm -rf "$work/build" "$work/mark"
  export MARK="$work/mark"
  cmake -S "$work/src" -B "$work/build" -DWITH_PLAIN_FAILURE=$plain >/dev/null || fail "configure"
  out=$(bash "$root/scripts/run_ctest.sh" "$work/build" 2 2>&1)
  status=$?
  if [ $plain = OFF ]; then
    [ $status = 0 ] || fail "a tracer crash alone must pass after its rerun: $out"
    grep -q '^rerun: tracer ' <<<"$out" || fail "the rerun is not named: $out"
  else
    [ $status != 0 ] || fail "another failure must fail the run: $out"
    grep -q '^FAILED: plain ' <<<"$out" || fail "the failure is not named: $out"
    ! grep -q '^rerun:' <<<"$out" || fail "nothing is rerun when a real failure is there: $out"
  fi
done
echo "reruns only after a tracer crash"
