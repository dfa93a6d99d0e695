#!/usr/bin/env bash
# Opens a text in Sendara: ./sendara [FILE]. Without a file it opens the sample text, converted to
# Shift_JIS. On Linux it installs what is missing, builds what changed and runs Sendara.exe under
# Wine in the project's own prefix (build/wine/run); on Windows (Git Bash, MSYS, Cygwin) it runs
# the exe as it is.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
exe=$root/build/win32/out/Sendara.exe

file=${1:-}
if [ -n "$file" ]; then
  [ -e "$file" ] || { echo "sendara: no such file: $file" >&2; exit 1; }
  file=$(cd "$(dirname "$file")" && pwd)/$(basename "$file")
fi

case "$(uname -s)" in
  MINGW* | MSYS* | CYGWIN*)
    if [ ! -f "$exe" ]; then
      if ! command -v cmake >/dev/null 2>&1 || ! command -v g++ >/dev/null 2>&1; then
        echo "sendara: Sendara.exe is not built; building it here needs cmake and a MinGW g++" >&2
        exit 1
      fi
      cmake -S "$root" -B "$root/build/win32" -DCMAKE_BUILD_TYPE=Release
      cmake --build "$root/build/win32" --target Sendara
    fi
    if [ -z "$file" ]; then
      "$root/scripts/build.sh" sample
      file=$root/build/samples/sample.txt
    fi
    exec "$exe" "$(cygpath -w "$file")"
    ;;
esac

if [ -z "${DISPLAY:-}" ]; then
  echo "sendara: no display (DISPLAY is not set): Sendara is a windowed program and needs an X display" >&2
  exit 1
fi

"$root/scripts/setup.sh"
if ! xdotool getdisplaygeometry >/dev/null 2>&1; then
  echo "sendara: cannot connect to the display $DISPLAY: Sendara is a windowed program and needs an X display" >&2
  exit 1
fi

mkdir -p "$root/build"
[ -f "$exe" ] || echo "sendara: building Sendara.exe (a minute or two, once; log in build/run-build.log)" >&2
"$root/scripts/build.sh" win32 sample >"$root/build/run-build.log" 2>&1 || {
  cat "$root/build/run-build.log" >&2
  echo "sendara: the build failed (log in build/run-build.log)" >&2
  exit 1
}
[ -n "$file" ] || file=$root/build/samples/sample.txt

export WINEPREFIX
WINEPREFIX=$("$root/scripts/wine-prefix.sh" run)
source "$root/scripts/wine-env.sh"
# Drive Z: is the unix root in every prefix.
winfile="Z:${file//\//\\}"
case "$winfile" in
  *,*)
    # Sendara opens the first comma-separated field of its command tail, and Wine quotes an
    # argument only when it holds a blank: a comma needs the path in double quotes, which the
    # launcher passes on exactly as given.
    SENDARA_DRIVER_TAIL="\"$winfile\"" exec wine "$root/build/win32/out/SendaraDriver.exe" launch "Z:${exe//\//\\}" >/dev/null
    ;;
esac
exec wine "$exe" "$winfile"
