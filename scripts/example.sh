#!/usr/bin/env bash
# Builds the program and runs the built-in example command list in silent mode against
# the simulated controller; prints the log file and the exit code.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh || exit 1
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQAPT_TESTS=OFF >/dev/null || exit 1
cmake --build build -j "$(nproc)" || exit 1
export QT_QPA_PLATFORM=offscreen
if [ ! -x build/bin/qaptransfer ]; then
  echo "example: build/bin/qaptransfer was not built" >&2
  exit 1
fi
state=$(mktemp -d)
export QAPCOM_STATE_DIR="$state"
work=$(mktemp -d)
cp -r examples/. "$work/"
# Settings of its own, so the user's options (log file off, other names) do not change the run.
export XDG_CONFIG_HOME="$work/config"
# The list names its module file relative to its own folder; both are in the work folder.
build/bin/qaptransfer -silent "$work/example.xcl" "$work/example.log"
code=$?
echo "---- log file ----"
cat "$work/example.log" 2>/dev/null || echo "(no log file)"
echo "---- module list file ----"
cat "$work/modules.txt" 2>/dev/null || echo "(no module list file)"
echo "---- exit status: $code ----"
exit $code
