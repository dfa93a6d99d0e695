#!/usr/bin/env bash
# Makes and hands out the project's own Wine prefixes (never the user's ~/.wine):
#   wine-prefix.sh template     the test template, with a 1024x768 virtual desktop; prints its path
#   wine-prefix.sh run          the prefix of the run command, without a desktop; prints its path
#   wine-prefix.sh copy DEST    a fresh copy of the template at DEST (cp -a, under a second)
# Both prefixes carry a stamp hashed from this script, wine-env.sh and the Wine version: when one
# changes, the prefixes are made anew. Each check that finds the run prefix current touches its
# stamp; a stamp newer than both scripts and than setup's own stamp (rewritten whenever the
# package database changed, a Wine upgrade among others) is taken as current without hashing.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
wine_dir=${SENDARA_WINE_DIR:-$root/build/wine}
template=$wine_dir/template
run_prefix=$wine_dir/run

source "$root/scripts/wine-env.sh"
unset WINESERVER

stamp_of_sources() {
  { cat "${BASH_SOURCE[0]}" "$root/scripts/wine-env.sh"; wine --version; } | sha256sum | cut -d' ' -f1
}

# Registry settings of every prefix. Font replacements make the Japanese system faces (and their
# "@" vertical forms) resolve to the IPA fonts; a crash prints a backtrace instead of a dialog.
write_registry() {
  local desktop=$1
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
    printf '"ＭＳ 明朝"="IPAMincho"\r\n"ＭＳ Ｐ明朝"="IPAPMincho"\r\n'
    printf '"ＭＳ ゴシック"="IPAGothic"\r\n"ＭＳ Ｐゴシック"="IPAPGothic"\r\n'
    printf '"MS Mincho"="IPAMincho"\r\n"MS PMincho"="IPAPMincho"\r\n'
    printf '"MS Gothic"="IPAGothic"\r\n"MS PGothic"="IPAPGothic"\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\r\n"ShowCrashDialog"=dword:00000000\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\DllOverrides]\r\n'
    printf '"winemenubuilder.exe"=""\r\n"mscoree"=""\r\n"mshtml"=""\r\n\r\n'
    if [ "$desktop" = yes ]; then
      printf '[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]\r\n"Desktop"="e2e"\r\n\r\n'
      printf '[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\r\n"e2e"="1024x768"\r\n\r\n'
    fi
  } | iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; }
}

# Boots a prefix in a temporary directory beside DIR, imports the registry and swaps it in.
make_prefix() {
  local dir=$1 desktop=$2 stamp=$3
  local tmp=$dir.new.$$
  rm -rf "$tmp"
  mkdir -p "$(dirname "$dir")"
  echo "wine-prefix: creating $dir (about 15 s, once)" >&2
  local reg
  reg=$(mktemp --suffix=.reg)
  write_registry "$desktop" >"$reg"
  (
    export WINEPREFIX=$tmp
    # wineboot needs no display; keep it from trying one that may be gone.
    unset DISPLAY
    wineboot -i </dev/null >/dev/null 2>&1
    wine regedit "$reg" </dev/null >/dev/null 2>&1
    wineserver -w
  )
  # Wine draws the caption buttons with Marlett but does not find it in its own data folder here;
  # from the prefix's Fonts folder it does.
  local marlett
  for marlett in /usr/share/wine/fonts/marlett.ttf /usr/lib/wine/fonts/marlett.ttf; do
    if [ -f "$marlett" ]; then
      cp "$marlett" "$tmp/drive_c/windows/Fonts/"
      break
    fi
  done
  rm -f "$reg"
  printf '%s\n' "$stamp" >"$tmp/.sendara-stamp"
  rm -rf "$dir"
  mv "$tmp" "$dir"
}

is_current() {
  [ -f "$1/.sendara-stamp" ] && [ "$(cat "$1/.sendara-stamp")" = "$2" ] && [ -f "$1/system.reg" ]
}

ensure_template() {
  local stamp
  stamp=$(stamp_of_sources)
  if ! is_current "$template" "$stamp"; then
    make_prefix "$template" yes "$stamp"
  fi
}

# The run prefix is made from scratch rather than copied: a desktop value once written would have
# to be deleted again, and the run prefix also keeps the user's own changes between runs.
ensure_run() {
  local stamp
  stamp=$(stamp_of_sources)
  if ! is_current "$run_prefix" "$stamp"; then
    make_prefix "$run_prefix" no "$stamp"
  fi
  touch "$run_prefix/.sendara-stamp"
}

# The run command asks on every start: no lock, no hash, no Wine process while nothing changed.
if [ "${1:-}" = run ] && run_prefix_current "$root" "$run_prefix"; then
  printf '%s\n' "$run_prefix"
  exit 0
fi

mkdir -p "$wine_dir"
exec 9>"$wine_dir/.lock"
flock 9

case "${1:-}" in
  template)
    ensure_template
    printf '%s\n' "$template"
    ;;
  run)
    ensure_run
    printf '%s\n' "$run_prefix"
    ;;
  copy)
    [ -n "${2:-}" ] || { echo "usage: $0 copy DEST" >&2; exit 2; }
    ensure_template
    rm -rf "$2"
    mkdir -p "$(dirname "$2")"
    cp -a "$template" "$2"
    printf '%s\n' "$2"
    ;;
  *)
    echo "usage: $0 template | run | copy DEST" >&2
    exit 2
    ;;
esac
