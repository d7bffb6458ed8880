#!/usr/bin/env bash
# The include check on a small tree: a folder reaches only what its layering line allows, a
# sub-folder is a folder of its own (core may not reach core/ui) that stays on its parent's side
# of every other folder, unlisted folders are free, and the command families reach the run only
# through its step interface.
set -uo pipefail
check=${1:?check_includes.sh}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/core/ui" "$work/platform/win" "$work/tests" "$work/engine/run" "$work/engine/commands"
printf 'core: core platform\ncore/ui: core core/ui platform platform/win\nplatform: platform\nplatform/win: platform platform/win\nengine/run: engine/run platform\nengine/commands: engine/commands engine/run platform\n' \
  > "$work/layering.txt"
# case: file, include, expected result (0 holds, 1 refused)
cases=(
  "core/a.cpp|platform/x.h|0"
  "core/a.cpp|core/b.h|0"
  "core/a.cpp|core/ui/dlg.h|1"
  "core/a.cpp|platform/win/window.h|1"
  "core/ui/d.cpp|platform/win/window.h|0"
  "platform/p.cpp|core/b.h|1"
  "tests/t.cpp|core/ui/dlg.h|0"
  "core/a.cpp|plain.h|0"
  "engine/commands/cmd_x.cpp|engine/run/step.h|0"
  "engine/commands/cmd_x.cpp|engine/run/ilmanager.h|1"
  "engine/commands/state.h|engine/run/ilmanager.h|1"
  "engine/commands/cmd_x.cpp|engine/run/stepservices.h|1"
  "engine/commands/cmd_x.cpp|engine/run/outputlog.h|1"
  "engine/commands/cmd_x.cpp|engine/run/runlines.h|1"
  "engine/commands/cmd_x.cpp|engine/run/runwindows.h|1"
  "engine/commands/cmd_x.cpp|engine/run/registry.h|0"
  "engine/run/dispatch.cpp|engine/run/ilmanager.h|0"
)
failed=0
for c in "${cases[@]}"; do
  IFS='|' read -r file inc want <<<"$c"
  find "$work" \( -name '*.cpp' -o -name '*.h' \) -delete
  printf '#include "%s"\n' "$inc" > "$work/$file"
  out=$(bash "$check" "$work" "$work/layering.txt")
  got=$?
  if [ "$got" != "$want" ]; then
    echo "FAIL: $file including $inc gave $got, expected $want: $out"
    failed=1
  fi
done
# The layering alone: a sub-folder above a folder its parent is below is refused, whatever the
# sources include. case: layering lines ("\n" between), expected result
find "$work" \( -name '*.cpp' -o -name '*.h' \) -delete
layerings=(
  "core: core platform\ncore/ui: core core/ui platform platform/win\nplatform: platform\nplatform/win: platform platform/win|0"
  "core: core\ncore/ui: core core/ui engine\nengine: core engine|1"
  "core: core\ncore/ui: core core/ui engine/run\nengine/run: core engine/run|1"
  "core: core\ncore/ui: core core/ui engine/run\nengine/run: engine/run|0"
  "engine: engine engine/run\nengine/run: engine/run\nengine/commands: engine/commands engine/run cards\ncards: cards|0"
  "cards: cards\ncards/ui: cards cards/ui engine\nengine: cards engine\ncfdlg: cards cfdlg engine|1"
  "cards: cards\ncfdlg: cards cfdlg engine\nengine: cards engine|0"
)
for c in "${layerings[@]}"; do
  IFS='|' read -r lines want <<<"$c"
  printf '%b\n' "$lines" > "$work/layering.txt"
  out=$(bash "$check" "$work" "$work/layering.txt")
  got=$?
  if [ "$got" != "$want" ]; then
    echo "FAIL: layering $lines gave $got, expected $want: $out"
    failed=1
  fi
done
[ $failed = 0 ] && echo "include check cases hold"
exit $failed
