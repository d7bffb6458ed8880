#!/usr/bin/env bash
# Shows the main window once on a real display: the xcb platform under a virtual frame buffer.
# The screen is grabbed to <build>/test-output/shell/xvfb_frame.png for review; the boxes and
# prompts of a run, grabbed as they were shown, are kept beside it.
set -euo pipefail
build=${1:?build folder}
command -v xvfb-run >/dev/null || { echo "xvfb-run missing (scripts/deps.sh installs it)"; exit 1; }
out="$build/test-output/shell/xvfb_frame.png"
mkdir -p "$(dirname "$out")"
rm -f "$out"
# The display libraries keep allocations to the process end: leak checks stay with the offscreen runs.
ASAN_OPTIONS=detect_leaks=0 QAPT_SCREENSHOT="$out" xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb \
  "$build/tests/test_app" --gtest_filter='ShellXcb.*' --gtest_also_run_disabled_tests
[ -s "$out" ] || { echo "no screen picture"; exit 1; }
echo "screen picture: $out"
