#!/usr/bin/env bash
# Times one run of the README's test command from a clean copy of the committed tree, as CI runs it,
# and prints each phase's wall and processor seconds at the end.
#   scripts/ci_time.sh [CORES]    CORES: a taskset list, default 0,1 (a 2-core machine)
# QAPT_CI_CACHE=cold (default) builds with an empty compiler cache of its own, as a fresh CI
# machine does; QAPT_CI_CACHE=warm uses the machine's shared cache. The copy and its cache live
# under a temporary folder that is removed at the end (QAPT_CI_KEEP=1 keeps it).
set -euo pipefail
cores=${1:-0,1}
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/qapt-ci-XXXXXX")
[ "${QAPT_CI_KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT
commit=$(git -C "$here" rev-parse HEAD)
git clone -q --no-local --no-checkout "$here" "$work/src"
git -C "$work/src" checkout -q --detach "$commit"
if [ "${QAPT_CI_CACHE:-cold}" = cold ]; then
  export CCACHE_DIR="$work/ccache"
fi
count=$(awk -F, '{ n = 0; for (i = 1; i <= NF; i++) { if (split($i, r, "-") == 2) n += r[2] - r[1] + 1; else n++ } print n }' <<<"$cores")
echo "clean copy of $commit in $work/src, cores $cores ($count), cache ${QAPT_CI_CACHE:-cold}"
log="$work/run.log"
start=$EPOCHREALTIME
set +e
(cd "$work/src" && QAPT_JOBS=$count taskset -c "$cores" bash scripts/test.sh) 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
set -e
echo
grep '^phase ' "$log" || true
awk -v s="$start" -v e="$EPOCHREALTIME" 'BEGIN { printf "whole run: %.1f s wall (%.1f min)\n", e - s, (e - s) / 60 }'
exit "$rc"
