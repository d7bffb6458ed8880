#!/usr/bin/env bash
# The Debian package: builds it with cpack from the build and checks
#  - its dependencies: the libraries dpkg-shlibdeps found (Qt 6) and the packages the window
#    loads by name (icon theme, Qt's SVG support and translations);
#  - its files: exactly the tree "cmake --install" gives under /usr, the command a relative link;
#  - that the example list runs from the unpacked package (stripped programs, run paths intact);
#  - that apt can install it here (a simulation, when the package lists are there);
#  - lintian: no finding but those the README names.
# With --install (root, a machine of its own) it also installs the package with apt-get, runs the
# example through /usr/bin/qaptransfer and removes (purges) the package again.
#   debian_package.sh BUILD SOURCE [--install]
set -uo pipefail
build=${1:?build folder}
src=${2:?source folder}
install=${3:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/install/common.sh
. "$src/tests/install/common.sh"

if ! (cd "$build" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack -G DEB"
  exit 1
fi
debs=("$work"/out/qaptransfer_*.deb)
if [ ${#debs[@]} != 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "FAIL: no single package: ${debs[*]}"
  exit 1
fi
deb=${debs[0]}
echo "package: $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB"

# ---- dependencies ----
depends=$(dpkg-deb -f "$deb" Depends)
for p in libqt6core6 libqt6widgets6 libc6 breeze-icon-theme libqt6svg6 qt6-translations-l10n; do
  echo "$depends" | tr ',' '\n' | grep -q "^ *$p\( \|$\)" || fail "Depends lacks $p: $depends"
done

# ---- files ----
dpkg-deb -x "$deb" "$work/unpacked" || fail "dpkg-deb -x"
DESTDIR=$work/tree cmake --install "$build" --prefix /usr >/dev/null 2>&1 || fail "cmake --install"
if ! diff <(listing "$work/tree") <(listing "$work/unpacked") >"$work/diff"; then
  fail "the package's files differ from the installed tree (< only installed, > only packaged):"
  cat "$work/diff"
fi
[ "$(readlink "$work/unpacked/usr/bin/qaptransfer")" = ../lib/qaptransfer/qaptransfer ] ||
  fail "usr/bin/qaptransfer links '$(readlink "$work/unpacked/usr/bin/qaptransfer")'"
run_example "$work/unpacked/usr/bin/qaptransfer" "$work/unpacked/usr/share/doc/qaptransfer/examples" "$work/run"

# ---- installable here ----
policy=$(apt-cache policy libqt6widgets6 2>/dev/null)
if echo "$policy" | grep -q 'Candidate: [0-9]'; then
  apt-get install -s --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
    fail "apt-get install -s: $(tail -n 5 "$work/apt.log")"
else
  echo "no package lists: the apt simulation is left out"
fi

# ---- lintian ----
# Findings the README names (the reason is there).
allowed='maintscript-calls-ldconfig'
if command -v lintian >/dev/null; then
  lintian --allow-root "$deb" >"$work/lintian.log" 2>&1
  findings=$(grep -E '^[EW]: ' "$work/lintian.log" | grep -vwE "$(echo "$allowed" | tr ' ' '|')")
  [ -z "$findings" ] || fail "lintian: $findings"
  grep -E '^[EW]: ' "$work/lintian.log" | sed 's/^/named in the README: /'
else
  fail "lintian missing (scripts/deps.sh installs it)"
fi

# ---- the package installed on this machine ----
if [ "$install" = --install ]; then
  if dpkg-query -W -f='${Status}' qaptransfer 2>/dev/null | grep -q 'install ok installed'; then
    fail "qaptransfer is installed already: it is left as it is"
  else
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
      fail "apt-get install: $(tail -n 5 "$work/apt.log")"
    if [ -x /usr/bin/qaptransfer ]; then
      [ "$(command -v qaptransfer)" = /usr/bin/qaptransfer ] || fail "qaptransfer on PATH is $(command -v qaptransfer)"
      run_example qaptransfer /usr/share/doc/qaptransfer/examples "$work/system"
      desktop-file-validate /usr/share/applications/qaptransfer.desktop || fail "desktop-file-validate"
    else
      fail "apt-get install left no /usr/bin/qaptransfer"
    fi
    DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -q qaptransfer >"$work/apt.log" 2>&1 ||
      fail "apt-get remove --purge: $(tail -n 5 "$work/apt.log")"
    if [ -e /usr/bin/qaptransfer ] || [ -e /usr/lib/qaptransfer ]; then fail "apt-get remove left files"; fi
    dpkg-query -W qaptransfer >/dev/null 2>&1 && fail "dpkg still lists qaptransfer"
  fi
fi

[ $failed = 0 ] && echo "Debian package: dependencies, files, example, apt and lintian hold"
exit $failed
