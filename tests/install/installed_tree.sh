#!/usr/bin/env bash
# The installed tree: installs the build into a temporary DESTDIR under a prefix of its own and
# checks it the way a user meets it.
#  - the command on PATH is a relative link to the program in the private folder;
#  - the private folder holds exactly what the build puts beside the program (less the developer
#    tools of tools/), the PC runtime's system files and the system folder's library; nothing else
#    is installed but the files listed below;
#  - no installed program or library names the build tree in its run path, and each finds the
#    private folder's libraries in the installed tree;
#  - the desktop entry validates, its list type is the one the MIME file defines (and the MIME
#    database built from it maps "*.xcl" to it), its icon is installed in the theme's sizes;
#  - the example list runs from the installed tree in silent mode against the simulated station;
#  - a list of the disk-image library loads the installed library, in the program and in the
#    disk service it starts, never the build tree's;
#  - the window opens a list the way the desktop entry starts it.
#   installed_tree.sh BUILD SOURCE BINDIR PRIVATEDIR DATADIR DOCDIR
set -uo pipefail
build=${1:?build folder}
src=${2:?source folder}
bindir=${3:?} private=${4:?} datadir=${5:?} docdir=${6:?}

work=$(mktemp -d)
service_pid=""
window_pid=""
cleanup() {
  [ -n "$window_pid" ] && kill -KILL "$window_pid" 2>/dev/null
  [ -n "$service_pid" ] && kill -TERM "$service_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=tests/install/common.sh
. "$src/tests/install/common.sh"

prefix=/opt/qapt-prefix
root=$work/root
top=$root$prefix
if ! DESTDIR=$root cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi
[ -d "$top/$private" ] || { echo "FAIL: nothing installed under DESTDIR$prefix"; exit 1; }

# ---- layout ----
link=$top/$bindir/qaptransfer
if [ ! -L "$link" ]; then
  fail "$bindir/qaptransfer is not a link"
else
  case $(readlink "$link") in /*) fail "$bindir/qaptransfer links an absolute path: $(readlink "$link")" ;; esac
  [ "$(readlink -f "$link")" = "$(readlink -f "$top/$private/qaptransfer")" ] ||
    fail "$bindir/qaptransfer does not lead to $private/qaptransfer"
fi

# The private folder against the build: what the build puts in bin/ (but the developer tools),
# jt000/System and the libraries of system/.
{
  listing "$build/bin" | grep -vxF -f <(for t in "$src"/tools/*.cpp; do basename "$t" .cpp; done)
  listing "$build/jt000/System" | sed 's|^|jt000/System/|'
  # Of the system folder only the libraries: runs that name it QAPT_SYSTEM_DIR leave the layer's
  # marker files there.
  listing "$build/system" | while read -r f; do file -b "$build/system/$f" | grep -q '^ELF' && echo "system/$f"; done
} | sort >"$work/expected-private"
listing "$top/$private" >"$work/installed-private"
if ! diff "$work/expected-private" "$work/installed-private" >"$work/diff"; then
  fail "the private folder differs from the build's binary folder (< only built, > only installed):"
  cat "$work/diff"
fi

# Everything outside the private folder.
sizes="16 22 24 32 48 64 128 256"
{
  echo "$bindir/qaptransfer"
  echo "$datadir/applications/qaptransfer.desktop"
  echo "$datadir/mime/packages/qaptransfer.xml"
  for s in $sizes; do echo "$datadir/icons/hicolor/${s}x$s/apps/qaptransfer.png"; done
  echo "$datadir/icons/hicolor/scalable/apps/qaptransfer.svg"
  echo "$datadir/man/man1/qaptransfer.1.gz"
  for f in copyright changelog.gz examples/example.xcl examples/example.qv; do echo "$docdir/$f"; done
} | sort >"$work/expected-rest"
listing "$top" | grep -v "^$private/" >"$work/installed-rest"
if ! diff "$work/expected-rest" "$work/installed-rest" >"$work/diff"; then
  fail "files outside the private folder (< missing, > not expected):"
  cat "$work/diff"
fi
for s in $sizes; do
  png=$top/$datadir/icons/hicolor/${s}x$s/apps/qaptransfer.png
  file -b "$png" 2>/dev/null | grep -q "^PNG image data, $s x $s," || fail "icon ${s}x$s: $(file -b "$png" 2>&1)"
done

# ---- run paths ----
# The run path of an ELF file, empty when it has none.
run_path() { readelf -d "$1" | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]/\2/p'; }
# An empty entry of a run path is the current folder: a library planted there would be loaded.
has_empty_entry() { [ -n "$1" ] && case "$1" in :*|*:|*::*) true ;; *) false ;; esac; }

# The build's own programs and libraries are run from the build tree too (the README's commands).
while IFS= read -r f; do
  file -b "$f" | grep -q '^ELF' || continue
  paths=$(run_path "$f")
  has_empty_entry "$paths" && fail "build ${f#"$build/"}: run path '$paths' has an empty entry (the current folder)"
done < <(find "$build/bin" "$build/jt000" -type f 2>/dev/null)

while IFS= read -r f; do
  file -b "$f" | grep -q '^ELF' || continue
  rel=${f#"$top/"}
  paths=$(run_path "$f")
  case "$paths" in *"$build"*|/*) fail "$rel: run path $paths" ;; esac
  has_empty_entry "$paths" && fail "$rel: run path '$paths' has an empty entry (the current folder)"
  # Libraries of the private folder it needs resolve to the installed ones.
  while read -r lib; do
    [ -e "$top/$private/$lib" ] || continue
    where=$(ldd "$f" | awk -v l="$lib" '$1 == l { print $3 }')
    [ "$(readlink -f "$where" 2>/dev/null)" = "$(readlink -f "$top/$private/$lib")" ] ||
      fail "$rel: $lib resolves to '${where:-nothing}'"
  done < <(readelf -d "$f" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
done < <(find "$top/$private" -type f)

# ---- desktop entry, list type ----
desktop=$top/$datadir/applications/qaptransfer.desktop
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate"
else
  fail "desktop-file-validate missing (scripts/deps.sh installs desktop-file-utils)"
fi
field() { sed -n "s/^$1=//p" "$desktop"; }
type=$(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$top/$datadir/mime/packages/qaptransfer.xml")
[ "$(field MimeType)" = "$type;" ] || fail "desktop MimeType '$(field MimeType)', MIME file defines '$type'"
[ "$(field Icon)" = qaptransfer ] || fail "desktop Icon '$(field Icon)'"
[ "$(field Exec | cut -d' ' -f1)" = "$(basename "$link")" ] || fail "desktop Exec '$(field Exec)'"
mkdir -p "$work/mime/packages"
cp "$top/$datadir/mime/packages/qaptransfer.xml" "$work/mime/packages/"
if XDG_DATA_HOME="$work" XDG_DATA_DIRS="$work" update-mime-database "$work/mime" 2>"$work/mime.err" && [ ! -s "$work/mime.err" ]; then
  grep -qx "$type:\*\.xcl" "$work/mime/globs" || fail "MIME database has no *.xcl glob for $type"
else
  fail "update-mime-database: $(cat "$work/mime.err")"
fi

# ---- runs from the installed tree ----
# The example list, from the installed examples, through the command on PATH.
run_example "$link" "$top/$docdir/examples" "$work"

# A card saved to an image file: the program loads the disk-image library, and the disk service
# it starts links it. The loader's trace names every file each process loads.
echo "QvDiskImageSvcx|Disk service|$top/$private/QvDiskImageSvcx" >"$work/services.txt"
mkdir -p "$work/ld"
truncate -s 4M "$work/card1"
printf 'CFCreateImageFromCF "1", "card.zp2"\r\n' >"$work/lists/card.xcl"
"${run[@]}" QAPT_SERVICE_TABLE="$work/services.txt" QAPT_DISKSVC_USER="$(id -u)" QAPT_DISKS="1=$work/card1" \
  LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld/trace" "$link" -silent "$work/lists/card.xcl" "$work/lists/card.log" >"$work/card.out" 2>&1
code=$?
service_pid=$(cat "$work/rt/qaptransfer/service-QvDiskImageSvcx.pid" 2>/dev/null)
[ $code = 0 ] || fail "card list exit code $code: $(tail -n 3 "$work/card.out")"
tail -n 1 "$work/lists/card.log" 2>/dev/null | grep -q "^$success" ||
  fail "card list log does not end in success: $(tail -n 2 "$work/lists/card.log" 2>&1)"
installed_lib=$(readlink -f "$top/$private/libQvDiskImage.so")
loads=$(grep -h 'file=[^ ]*libQvDiskImage\.so .*\(dynamically loaded\|needed\) by' "$work"/ld/trace.* 2>/dev/null)
by_program=$(echo "$loads" | grep -c 'dynamically loaded by')
by_service=$(echo "$loads" | grep -c "needed by $top/$private/QvDiskImageSvcx")
[ "$by_program" -ge 1 ] || fail "the program did not load the disk-image library"
[ "$by_service" -ge 1 ] || fail "the installed disk service did not load the disk-image library"
from_build=$(grep -hF "$build/" "$work"/ld/trace.*)
[ -z "$from_build" ] || fail "files of the build tree were loaded: $(echo "$from_build" | head -n 3)"
opened=$(grep -ho 'opening file=[^ ]*libQvDiskImage\.so' "$work"/ld/trace.* | sed 's/opening file=//' | sort -u)
for p in $opened; do
  [ "$(readlink -f "$p")" = "$installed_lib" ] || fail "disk-image library opened from $p"
done
[ -n "$opened" ] || fail "no disk-image library opened"
# The service runs on after the program; its mapped library is the installed one.
if [ -n "$service_pid" ] && [ -r "/proc/$service_pid/maps" ]; then
  grep -q " $installed_lib\$" "/proc/$service_pid/maps" ||
    fail "the disk service maps $(grep -o '/[^ ]*libQvDiskImage.so' "/proc/$service_pid/maps" | head -n 1)"
fi

# The window, started as the desktop entry starts it (Exec with the list for %f): it opens the
# list, which the settings record as the first recent file, and runs until it is ended.
exec_line=$(field Exec)
"${run[@]}" "$top/$bindir/${exec_line%% *}" "$work/lists/example.xcl" >"$work/window.out" 2>&1 &
window_pid=$!
ini=$work/cfg/QV/QAPTransfer/QAPTransfer.ini
opened_list=""
for _ in $(seq 1 300); do
  opened_list=$(tr -d '\r' <"$ini" 2>/dev/null | sed -n 's/^FileName1=//p')
  case "$opened_list" in *'\lists\example.xcl') break ;; esac
  kill -0 "$window_pid" 2>/dev/null || break
  sleep 0.1
done
case "$opened_list" in
  *'\lists\example.xcl') ;;
  *) fail "the window did not open the list (recent file '$opened_list'): $(tail -n 3 "$work/window.out")" ;;
esac
if kill -0 "$window_pid" 2>/dev/null; then
  grep -q " $(readlink -f "$top/$private/qaptransfer")\$" "/proc/$window_pid/maps" ||
    fail "the window's process is not the installed program"
  kill -TERM "$window_pid"
  wait "$window_pid" 2>/dev/null
else
  fail "the window ended by itself: $(tail -n 3 "$work/window.out")"
fi
window_pid=""

[ $failed = 0 ] && echo "installed tree: layout, run paths, desktop entry, example, library and window hold"
exit $failed
