#!/usr/bin/env bash
# Checks the dependency direction: each source folder includes headers only from the
# folders it may use. Prints every offending line and exits 1 when there is one.
root=${1:-.}
cd "$root" || exit 2
declare -A allowed=(
  [platform]="platform"
  [platform/win]="platform"
  [resources]="platform resources"
  [core]="platform core"
  [core/ui]="platform core resources"
  [diskimage]="platform diskimage"
  [outside]="platform core outside diskimage"
  [controller]="platform core resources outside controller"
  [compactflash]="platform core resources outside controller compactflash"
  [generators]="platform core resources outside controller compactflash generators"
  [engine]="platform core resources outside controller compactflash generators engine"
  [editors]="platform core resources outside controller compactflash generators engine editors"
  [app]="platform core resources outside controller compactflash generators engine editors app diskimage"
)
bad=0
for dir in "${!allowed[@]}"; do
  [ -d "$dir" ] || continue
  if [ "$dir" = platform ] || [ "$dir" = core ]; then depth=(-maxdepth 1); else depth=(); fi
  while IFS= read -r line; do
    file=${line%%:*}
    # Matched in the shell itself (no process per line: the check stays fast on a busy machine).
    [[ "${line#*:}" =~ \#include[[:space:]]*\"([^\"]+)\" ]] || continue
    sub=${BASH_REMATCH[1]}
    inc=${sub%%/*}
    [ "$inc" = "$sub" ] && continue
    ok=0
    for a in ${allowed[$dir]}; do
      [ "$inc" = "$a" ] && ok=1
    done
    # The window half may include the non-window half; nothing else includes platform/win
    # unless it is allowed to use the window layer.
    if [ $ok = 1 ] && [[ "$sub" == platform/win/* ]]; then
      case "$dir" in platform|core|diskimage|resources) ok=0 ;; esac
    fi
    if [ $ok = 0 ]; then echo "not allowed: $file includes $sub"; bad=1; fi
  done < <(find "$dir" "${depth[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 -r grep -H '#include *"' 2>/dev/null)
done
# Qt headers only inside platform/win.
if grep -rlE '#include *<Q[A-Za-z]' --exclude-dir='build*' --exclude-dir=.git --include='*.cpp' --include='*.h' . 2>/dev/null | grep -vE '^\./(platform/win|tests|build[^/]*)/' ; then
  echo "Qt headers outside platform/win"; bad=1
fi
[ $bad = 0 ] && echo "include rules hold"
exit $bad
