#!/usr/bin/env bash
# Checks the dependency direction: each source folder includes headers only from the folders it
# may use. The allowed folders come from the build (layering.txt, written by CMake from the
# libraries' link lists: "folder: allowed folders"). A file belongs to the longest listed folder
# its path starts with, and so does an included header; folders not listed (tests, benchmarks,
# tools) are not checked. A sub-folder may not sit above a folder that its parent folder is below.
# Prints every offending line and exits 1 when there is one.
#   check_includes.sh SOURCE_FOLDER LAYERING_FILE
root=${1:-.}
layering=${2:-}
cd "$root" || exit 2
if [ -z "$layering" ] || [ ! -f "$layering" ]; then
  echo "no layering file (configure the build first): $layering"
  exit 2
fi
folders=$(cut -d: -f1 "$layering")
# shellcheck disable=SC2086
grep -rHn --include='*.cpp' --include='*.h' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' $folders 2>/dev/null |
  awk -v layering="$layering" '
    BEGIN {
      while ((getline line < layering) > 0) {
        split(line, parts, ":")
        f = parts[1]
        listed[f] = 1
        n = split(parts[2], a, " ")
        for (i = 1; i <= n; ++i) allowed[f, a[i]] = 1
      }
    }
    # The longest listed folder that path lies in ("" when none).
    function folder_of(path,   best, f) {
      best = ""
      for (f in listed)
        if (index(path, f "/") == 1 && length(f) > length(best)) best = f
      return best
    }
    {
      file = $0; sub(/:.*/, "", file)
      inc = $0; sub(/^[^"]*"/, "", inc); sub(/".*/, "", inc)
      if (inc !~ /\//) next            # a header of the same folder, by plain name
      from = folder_of(file)
      if (from == "") next
      to = folder_of(inc)
      if (to == "") next               # no project header (a system or generated one)
      if (!((from, to) in allowed)) { print "not allowed: " file " includes " inc; bad = 1 }
    }
    END { exit bad }'
bad=$?
# A sub-folder stays on its parent's side of every other folder: one inside P may not use a
# folder outside P that itself uses P (a library above the engine inside a folder below it
# belongs in a folder of its own).
if ! awk '
  {
    f = $0; sub(/:.*/, "", f)
    rest = $0; sub(/^[^:]*:/, "", rest)
    listed[f] = 1
    uses[f] = rest
    n = split(rest, a, " ")
    for (i = 1; i <= n; ++i) allowed[f, a[i]] = 1
  }
  function inside(path, folder) { return path == folder || index(path, folder "/") == 1 }
  END {
    for (s in listed) {
      parent = ""
      for (f in listed)
        if (f != s && index(s, f "/") == 1 && length(f) > length(parent)) parent = f
      if (parent == "") continue
      n = split(uses[s], a, " ")
      for (i = 1; i <= n; ++i)
        if (!inside(a[i], parent) && ((a[i], parent) in allowed)) {
          print "not allowed: " s " lies inside " parent " but uses " a[i] ", which uses " parent
          bad = 1
        }
    }
    exit bad
  }' "$layering"; then
  bad=1
fi
# The command families see the run through its step interface (engine/run/step.h), never the
# interpreter itself nor its parts (the step services, its lines, output and log, windows).
if grep -rHnE --include='*.cpp' --include='*.h' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"engine/run/(ilmanager|stepservices|runlines|outputlog|runwindows|familystates)\.h"' engine/commands 2>/dev/null; then
  echo "engine/commands includes the interpreter or one of its parts: use engine/run/step.h"; bad=1
fi
# Qt headers only inside platform/win.
if grep -rlE '#include *<Q[A-Za-z]' --exclude-dir='build*' --exclude-dir=.git --include='*.cpp' --include='*.h' . 2>/dev/null | grep -vE '^\./(platform/win|tests|build[^/]*)/' ; then
  echo "Qt headers outside platform/win"; bad=1
fi
[ $bad = 0 ] && echo "include rules hold"
exit $bad
