#!/usr/bin/env bash
# Runs every fuzz target briefly over its kept inputs (corpus/<name>/) and fresh ones.
set -euo pipefail
build=${1:-build-fuzz}
here=$(cd "$(dirname "$0")" && pwd)
secs=${FUZZ_SECONDS:-8}
shopt -s nullglob
for f in "$build"/fuzz/fuzz_*; do
  name=$(basename "$f")
  corpus="$here/corpus/$name"
  work=$(mktemp -d)
  args=("$work")
  [ -d "$corpus" ] && args+=("$corpus")
  echo "fuzz: $name (${secs}s)"
  "$f" -max_total_time="$secs" -rss_limit_mb=2048 -print_final_stats=0 "${args[@]}" >"$work.log" 2>&1 || { tail -40 "$work.log"; exit 1; }
  rm -rf "$work" "$work.log"
done
echo "fuzz smoke runs passed"
