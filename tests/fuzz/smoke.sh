#!/usr/bin/env bash
# Runs every fuzz target briefly over its kept inputs (corpus/<name>/) and fresh ones.
#   smoke.sh [BUILD_FOLDER [JOBS]]   JOBS targets run at once (default 1; each runs on one core)
set -euo pipefail
build=${1:-build-fuzz}
jobs=${2:-1}
here=$(cd "$(dirname "$0")" && pwd)
secs=${FUZZ_SECONDS:-8}
shopt -s nullglob

# One target for its time; its output is shown only when it fails.
run_one() {
  local f=$1 name corpus work
  name=$(basename "$f")
  corpus="$here/corpus/$name"
  work=$(mktemp -d)
  local args=("$work")
  [ -d "$corpus" ] && args+=("$corpus")
  echo "fuzz: $name (${secs}s)"
  if ! "$f" -max_total_time="$secs" -rss_limit_mb=2048 -print_final_stats=0 "${args[@]}" >"$work.log" 2>&1; then
    echo "fuzz: $name FAILED"
    tail -40 "$work.log"
    rm -rf "$work" "$work.log"
    return 1
  fi
  rm -rf "$work" "$work.log"
}

# Every target gets the same time, so the oldest running one is the next to end.
pids=()
failed=0
for f in "$build"/fuzz/fuzz_*; do
  if [ ${#pids[@]} -ge "$jobs" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
  [ $failed = 0 ] || break
  run_one "$f" &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || failed=1; done
[ $failed = 0 ] || { echo "fuzz smoke runs FAILED"; exit 1; }
echo "fuzz smoke runs passed"
