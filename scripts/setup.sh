#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12 or Ubuntu. Idempotent: a second run
# installs nothing and returns at once.
#
# The full check (every package below, the ja_JP.UTF-8 locale) leaves a stamp, build/setup.stamp,
# recording what it checked: the package list, the locale, and the state of dpkg's database and
# of the compiled locales. A later run that finds the same stamp does nothing more. Installing or
# removing any package rewrites dpkg's database (and locale-gen the locale archive), so a removed
# package or locale changes the state and the next run checks everything again.
#   setup.sh --full   checks everything whatever the stamp says
set -euo pipefail

here=${BASH_SOURCE[0]%/*}
[[ ${BASH_SOURCE[0]} == */* ]] || here=.
root=$(cd "$here/.." && pwd)
stamp=$root/build/setup.stamp
locale_name=ja_JP.UTF-8

need_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    echo "setup: must install packages but is neither root nor has sudo: $*" >&2
    exit 1
  fi
}

if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
  echo "setup: this script installs with apt (Debian 12 or Ubuntu); install by hand elsewhere" >&2
  exit 1
fi

packages=(
  build-essential cmake make ninja-build googletest clang llvm
  g++-mingw-w64-i686 mingw-w64-tools binutils-mingw-w64-i686 libz-mingw-w64-dev zlib1g-dev
  wine wine32:i386 fonts-wine
  libxfixes3:i386 libxrender1:i386 libxi6:i386 libxcursor1:i386 libxrandr2:i386
  libxcomposite1:i386 libxinerama1:i386
  xvfb xauth xdotool xclip imagemagick fonts-ipafont-gothic fonts-ipafont-mincho fonts-ipamj-mincho
  locales python3 binutils desktop-file-utils
)

# What the stamp records: one line each, so that a disagreeing stamp is easy to read.
state() {
  printf 'packages %s\n' "${packages[*]}"
  printf 'locale %s\n' "$locale_name"
  stat -c '%n %y %s' /var/lib/dpkg/status /var/lib/dpkg/arch /usr/lib/locale/locale-archive 2>/dev/null || true
}

if [ "${1:-}" != --full ] && [ -f "$stamp" ] && [ "$(<"$stamp")" = "$(state)" ]; then
  exit 0
fi

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# The fuzzers link clang's own runtime, packaged per clang version on newer releases
# (libclang-rt-14-dev on Debian 12); where no such package exists, clang carries it.
clang_runtime() {
  command -v clang >/dev/null 2>&1 || return 0
  local major
  major=$(clang --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)
  [ -n "$major" ] && echo "libclang-rt-$major-dev"
}

missing_packages() {
  local p
  for p in "${packages[@]}" $(clang_runtime); do
    installed "$p" || echo "$p"
  done
}

available() {
  apt-cache show "$1" >/dev/null 2>&1
}

mapfile -t missing < <(missing_packages)
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    need_root dpkg --add-architecture i386
  fi
  need_root apt-get -o DPkg::Lock::Timeout=300 update -q
  mapfile -t missing < <(missing_packages)
  wanted=()
  for p in "${missing[@]}"; do
    if available "$p"; then
      wanted+=("$p")
    elif [[ $p == libclang-rt-* ]]; then
      : # older releases keep the runtime inside the clang package itself
    else
      echo "setup: package $p is not available here" >&2
      exit 1
    fi
  done
  if [ ${#wanted[@]} -gt 0 ]; then
    need_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y -q --no-install-recommends "${wanted[@]}"
  fi
  # clang may have come just now, and with it the name of its runtime package.
  rt=$(clang_runtime)
  if [ -n "$rt" ] && ! installed "$rt" && available "$rt"; then
    need_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y -q --no-install-recommends "$rt"
  fi
fi

# Wine takes the ANSI code page from LANG; ja_JP.UTF-8 gives code page 932.
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
  echo "setup: generating the $locale_name locale"
  if [ -f /etc/locale.gen ]; then
    need_root sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' | need_root tee -a /etc/locale.gen >/dev/null
    need_root locale-gen
  else
    need_root locale-gen ja_JP.UTF-8 # Ubuntu without /etc/locale.gen
  fi
fi

# Written after the installs, which changed the state it records; a checkout that cannot be
# written only loses the shortcut.
if mkdir -p "$(dirname "$stamp")" 2>/dev/null && state >"$stamp.new.$$" 2>/dev/null; then
  mv -f "$stamp.new.$$" "$stamp"
else
  rm -f "$stamp.new.$$"
fi
exit 0
