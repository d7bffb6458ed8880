#!/usr/bin/env bash
# Runs every test of a build folder once. A failed test is run again only when its output shows
# the leak checker's stop-the-world tracer crashing at the test's exit (a fault of some virtual
# machines, not of the test); each such rerun is named. Any other failure fails the run at once.
#   scripts/run_ctest.sh BUILD_FOLDER JOBS
set -uo pipefail
build=${1:?build folder}
jobs=${2:-4}
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$build" || exit 2
# A build folder without a history of its own (a fresh checkout) takes the kept test times, so
# ctest starts the long tests first and the run does not end with one of them alone.
costs=Testing/Temporary/CTestCostData.txt
if [ ! -f "$costs" ] && [ -f "$here/tests/ctest_costs.txt" ]; then
  mkdir -p Testing/Temporary
  { grep -v '^#' "$here/tests/ctest_costs.txt"; echo ---; } >"$costs"
fi
tracer='Tracer caught signal|LeakSanitizer has encountered a fatal error'
rm -f Testing/Temporary/LastTestsFailed.log
ctest -j "$jobs" --output-on-failure --timeout 300
status=$?
[ $status = 0 ] && exit 0
failed=()
if [ -f Testing/Temporary/LastTestsFailed.log ]; then
  while IFS= read -r line; do failed+=("${line#*:}"); done < Testing/Temporary/LastTestsFailed.log
fi
[ ${#failed[@]} -gt 0 ] || exit $status
log=Testing/Temporary/LastTest.log
# The output of one test in the log of the last run.
output_of() {
  awk -v name="$1" '
    $0 ~ "^[0-9]+/[0-9]+ Test: " && substr($0, index($0, "Test: ") + 6) == name { on = 1; next }
    on && /^<end of output>$/ { exit }
    on { print }' "$log"
}
for name in "${failed[@]}"; do
  if ! output_of "$name" | grep -Eq "$tracer"; then
    echo "FAILED: $name (not rerun: its failure is no crash of the leak checker's tracer)"
    exit 1
  fi
done
rerun_failed=0
for name in "${failed[@]}"; do
  echo "rerun: $name (the leak checker's tracer crashed at its exit)"
  regex=$(printf '%s' "$name" | sed 's/[][\.*^$+?(){}|/]/\\&/g')
  ctest --output-on-failure --timeout 300 -R "^${regex}\$" || rerun_failed=1
done
exit $rerun_failed
