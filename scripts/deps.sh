#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when one is missing.
# Idempotent; prints nothing when everything is there.
set -euo pipefail
pkgs=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
      qt6-base-dev libgl-dev ccache dosfstools mtools fdisk util-linux nasm srecord
      qemu-system-x86 xvfb xauth qt6-translations-l10n xdg-utils breeze-icon-theme libqt6svg6 xdotool
      imagemagick poppler-utils
      desktop-file-utils lintian dpkg-dev file librsvg2-bin strace)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
