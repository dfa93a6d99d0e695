#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12 or Ubuntu. Idempotent: a second run
# installs nothing and returns quickly.
set -euo pipefail

need_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

packages=(
  build-essential cmake make ninja-build googletest clang libclang-rt-14-dev llvm
  g++-mingw-w64-i686 mingw-w64-tools
  wine wine32:i386 fonts-wine
  libxfixes3:i386 libxrender1:i386 libxi6:i386 libxcursor1:i386 libxrandr2:i386
  libxcomposite1:i386 libxinerama1:i386
  xvfb xauth xdotool xclip imagemagick fonts-ipafont fonts-ipafont-gothic fonts-ipafont-mincho
  locales python3 binutils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    need_root dpkg --add-architecture i386
  fi
  need_root apt-get update -q
  need_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Wine takes the ANSI code page from LANG; ja_JP.UTF-8 gives code page 932.
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
  echo "setup: generating the ja_JP.UTF-8 locale"
  need_root sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' | need_root tee -a /etc/locale.gen >/dev/null
  need_root locale-gen
fi
exit 0
