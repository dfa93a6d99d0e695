#!/usr/bin/env bash
# Puts Sendara into the user's own application menu and "Open with" lists, or takes it out again
# (./sendara --install, ./sendara --uninstall):
#   desktop.sh install     DATA/applications/sendara.desktop, which opens text files with this
#                          checkout's ./sendara, and the icon as PNG in
#                          DATA/icons/hicolor/SIZExSIZE/apps/sendara.png
#   desktop.sh uninstall   removes those files (and folders they leave empty)
# DATA is $XDG_DATA_HOME, or ~/.local/share when that is unset or not absolute. Nothing outside it
# is touched.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
sizes=(16 32 64 128)

fail() {
  echo "sendara: $*" >&2
  exit 1
}

case "$OSTYPE" in
  msys* | cygwin*) fail "--install is for Linux desktops; on Windows make a shortcut to build\\win32\\out\\Sendara.exe" ;;
esac

data=${XDG_DATA_HOME:-}
if [[ $data != /* ]]; then
  [[ ${HOME:-} == /* ]] || fail "neither XDG_DATA_HOME nor HOME names a folder to install into"
  data=$HOME/.local/share
fi
apps=$data/applications
entry=$apps/sendara.desktop
icons=$data/icons/hicolor

# One argument of an Exec line. The path is quoted whatever it holds; inside the quotes ", `, $
# and \ take a backslash. A reader first undoes the escapes of every string value, in which a
# backslash is doubled: so every backslash of the quoted form is doubled once more.
exec_argument() {
  local s=$1
  s=${s//\\/\\\\}
  s=${s//\"/\\\"}
  s=${s//\`/\\\`}
  s=${s//\$/\\\$}
  s="\"$s\""
  printf '%s' "${s//\\/\\\\}"
}

# A plain string value (TryExec): only the backslash needs its escape.
string_value() {
  printf '%s' "${1//\\/\\\\}"
}

refresh_menu() {
  # The cache of "Open with" lists, where the tool is there; desktops also watch the folder.
  if command -v update-desktop-database >/dev/null 2>&1 && [ -d "$apps" ]; then
    update-desktop-database -q "$apps" 2>/dev/null || true
  fi
}

install_entry() {
  local command=$root/sendara
  # A desktop entry is UTF-8 text, one value a line.
  if [[ $command == *[[:cntrl:]]* ]] || ! printf '%s' "$command" | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1; then
    fail "the checkout's path holds a control character or is not UTF-8, so a desktop entry cannot name it: $command"
  fi
  # A literal % is written %% in Exec, but GLib looks for the program before it undoes that, and
  # a single % starts a field code: no form works on every desktop.
  if [[ $command == *%* ]]; then
    fail "the checkout's path holds a %, which desktops read differently in a desktop entry; move the checkout to a path without one: $command"
  fi
  local size dir
  for size in "${sizes[@]}"; do
    [ -f "$root/resources/Sendara-$size.png" ] || fail "resources/Sendara-$size.png is missing (scripts/make-icons.py makes it)"
  done
  for size in "${sizes[@]}"; do
    dir=$icons/${size}x$size/apps
    mkdir -p "$dir"
    cp "$root/resources/Sendara-$size.png" "$dir/sendara.png.new"
    mv -f "$dir/sendara.png.new" "$dir/sendara.png"
  done
  mkdir -p "$apps"
  {
    printf '[Desktop Entry]\n'
    printf 'Type=Application\n'
    printf 'Version=1.4\n'
    printf 'Name=Sendara\n'
    printf 'GenericName=Vertical text reader\n'
    printf 'GenericName[ja]=縦書きテキストリーダー\n'
    printf 'Comment=Read Japanese plain-text files in vertical writing\n'
    printf 'Comment[ja]=日本語のプレーンテキストを縦書きで読みます\n'
    printf 'Keywords=tategaki;vertical;Japanese;novel;縦書き;小説;\n'
    printf 'Icon=sendara\n'
    printf 'TryExec=%s\n' "$(string_value "$command")"
    printf 'Exec=%s %%f\n' "$(exec_argument "$command")"
    printf 'Terminal=false\n'
    printf 'MimeType=text/plain;\n'
    printf 'Categories=Office;Viewer;\n'
    # Wine's windows bear the exe's name as their class; they send no start-up notice.
    printf 'StartupWMClass=sendara.exe\n'
    printf 'StartupNotify=false\n'
  } >"$entry.new"
  mv -f "$entry.new" "$entry"
  refresh_menu
  echo "sendara: installed $entry and its icon: text files now offer Sendara under \"Open with\""
  if [ ! -f "$root/build/win32/out/Sendara.exe" ]; then
    echo "sendara: Sendara is not built yet: run ./sendara once in a terminal first (it installs and builds what it needs)"
  fi
}

uninstall_entry() {
  local found=no size
  [ ! -e "$entry" ] || { rm -f "$entry"; found=yes; }
  for size in "${sizes[@]}"; do
    local dir=$icons/${size}x$size/apps
    [ ! -e "$dir/sendara.png" ] || { rm -f "$dir/sendara.png"; found=yes; }
    rmdir "$dir" "$icons/${size}x$size" 2>/dev/null || true
  done
  rmdir "$icons" "$data/icons" 2>/dev/null || true
  refresh_menu
  # A cache that lists nothing any more goes too, and then the folder if it is empty.
  if [ -f "$apps/mimeinfo.cache" ] && [ "$(cat "$apps/mimeinfo.cache")" = "[MIME Cache]" ]; then
    rm -f "$apps/mimeinfo.cache"
  fi
  rmdir "$apps" 2>/dev/null || true
  if [ "$found" = yes ]; then
    echo "sendara: removed $entry and its icon"
  else
    echo "sendara: no desktop entry of Sendara in $apps: nothing to remove"
  fi
}

case "${1:-}" in
  install) install_entry ;;
  uninstall) uninstall_entry ;;
  *)
    echo "usage: $0 install | uninstall" >&2
    exit 2
    ;;
esac
