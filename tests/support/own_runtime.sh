#!/bin/sh
# Runs one test program with a runtime folder of its own. The layer keeps published windows,
# named objects and service records there; tests that run at the same time would otherwise see
# each other's (a test closing "the" manager window could close another test's manager).
# The program's exit status is handed on, a death by a signal as the same signal.
dir=$(mktemp -d "${TMPDIR:-/tmp}/qapt-rt.XXXXXX") || exit 70
XDG_RUNTIME_DIR=$dir /usr/bin/env "$@"
rc=$?
rm -rf "$dir"
if [ "$rc" -gt 128 ] && [ "$rc" -lt 160 ]; then
  trap - "$((rc - 128))" 2>/dev/null
  kill -s "$((rc - 128))" $$
fi
exit "$rc"
