#!/usr/bin/env bash
# Opens a text in Sendara: ./sendara [FILE]. Without a file it opens the sample text, converted to
# Shift_JIS. On Linux it installs what is missing, builds what changed and runs Sendara.exe under
# Wine in the project's own prefix (build/wine/run); on Windows (Git Bash, MSYS, Cygwin) it runs
# the exe as it is.
#   ./sendara --install     a desktop entry and icon in the user's own folders, for "Open with"
#   ./sendara --uninstall   removes them again (scripts/desktop.sh)
#
# A second start repeats no work: setup.sh returns at once while its stamp agrees with the
# system; the build runs only when the exe is missing or a file of the checkout is newer than the
# last build (build/run-build.stamp); and the prefix's Wine server, with its services and its
# desktop, stays up for SENDARA_WINE_LINGER seconds (default 600) after the last program of the
# prefix ends, so that the next start within that time skips Wine's own start-up. Then it ends
# by itself. A tool the run needs that has gone, or a build that fails, makes setup check
# everything once more. Wine's own messages go to build/wine/run.log.
set -euo pipefail

here=${BASH_SOURCE[0]%/*}
[[ ${BASH_SOURCE[0]} == */* ]] || here=.
root=$(cd "$here/.." && pwd)
exe=$root/build/win32/out/Sendara.exe
driver=$root/build/win32/out/SendaraDriver.exe
launcher=$root/build/win32/out/SendaraLaunch.exe

case "${1:-}" in
  --install | --uninstall) exec "$root/scripts/desktop.sh" "${1#--}" ;;
esac

file=${1:-}
if [ -n "$file" ]; then
  [ -e "$file" ] || { echo "sendara: no such file: $file" >&2; exit 1; }
  [ ! -d "$file" ] || { echo "sendara: $file is a folder, not a text file" >&2; exit 1; }
  # Absolute, with the folder's . and .. resolved (parameter expansion: no process to start).
  dir=.
  [[ $file != */* ]] || dir=${file%/*}
  dir=$(cd "${dir:-/}" && pwd)
  file=${dir%/}/${file##*/}
fi

case "$OSTYPE" in
  msys* | cygwin*)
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

linger=${SENDARA_WINE_LINGER:-600}
case "$linger" in
  '' | *[!0-9]*) echo "sendara: SENDARA_WINE_LINGER must be a number of seconds, not '$linger'" >&2; exit 1 ;;
esac

# setup.sh returns at once while its stamp agrees with the package database and the locales; a
# stamp newer than both and than setup.sh itself agrees with them (each install or removal rewrites
# the database, and the stamp is written after it), so the test is made here, without a process.
stamp=$root/build/setup.stamp
if ! { [ "$stamp" -nt /var/lib/dpkg/status ] && [ "$stamp" -nt /var/lib/dpkg/arch ] &&
  [ "$stamp" -nt /usr/lib/locale/locale-archive ] && [ "$stamp" -nt "$root/scripts/setup.sh" ]; }; then
  "$root/scripts/setup.sh"
fi
# The stamp speaks for the package database; a tool removed by hand is caught here (command -v
# costs nothing).
for tool in wine wineserver xdotool cmake i686-w64-mingw32-g++-posix iconv; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    "$root/scripts/setup.sh" --full
    break
  fi
done
if ! xdotool getdisplaygeometry >/dev/null 2>&1; then
  echo "sendara: cannot connect to the display $DISPLAY: Sendara is a windowed program and needs an X display" >&2
  exit 1
fi

built=$root/build/run-build.stamp
log=$root/build/run-build.log

# Whether the exe (or the sample, when it is to be opened) is missing or a file of the checkout
# is newer than the last build. Documentation, tests, hidden files and build/ itself do not go
# into the exe; a change to any of them costs no build.
needs_build() {
  [ -f "$exe" ] && [ -f "$driver" ] && [ -f "$launcher" ] && [ -f "$built" ] || return 0
  [ -n "$file" ] || [ -f "$root/build/samples/sample.txt" ] || return 0
  local newer
  newer=$(cd "$root" && find . \( -path ./build -o -path ./docs -o -name '.?*' -o -name '*.md' -o -name '*.py' \
    -o -name __pycache__ \) -prune -o -type f -newer "$built" -print -quit 2>/dev/null)
  [ -n "$newer" ]
}

build() {
  "$root/scripts/build.sh" app sample >"$log" 2>&1
}

if needs_build; then
  mkdir -p "$root/build"
  # Two starts at once must not run two builds in one build directory.
  exec 8>"$root/build/.run-build.lock"
  flock 8
  if needs_build; then
    if [ -f "$exe" ]; then
      echo "sendara: sources changed since the last build: building Sendara.exe (log in build/run-build.log)" >&2
    else
      echo "sendara: building Sendara.exe (a minute or two, once; log in build/run-build.log)" >&2
    fi
    # Stamped with the time the build began: a file saved during the build counts as newer.
    touch "$built.new"
    if ! build; then
      # Something the build needs may have been removed behind the setup stamp's back.
      before=$(cat "$root/build/setup.stamp" 2>/dev/null || true)
      "$root/scripts/setup.sh" --full
      if [ "$(cat "$root/build/setup.stamp" 2>/dev/null || true)" = "$before" ] || ! build; then
        cat "$log" >&2
        echo "sendara: the build failed (log in build/run-build.log)" >&2
        exit 1
      fi
    fi
    mv -f "$built.new" "$built"
  fi
  exec 8>&-
fi
[ -n "$file" ] || file=$root/build/samples/sample.txt

source "$root/scripts/wine-env.sh"
export WINEPREFIX
# The prefix script's own fast test, made here so that a current prefix costs no process.
run_prefix=${SENDARA_WINE_DIR:-$root/build/wine}/run
if run_prefix_current "$root" "$run_prefix"; then
  WINEPREFIX=$run_prefix
else
  WINEPREFIX=$("$root/scripts/wine-prefix.sh" run)
fi

# Wine ends a desktop, and the explorer process that draws it, a second after its last program
# has gone; the next start would wait some 0.3 s for a new one. A keeper, a driver attached to
# the desktop, holds it for the linger, detached from our output and from this terminal. A new
# keeper ends the one before it (by the id of its sleep, which each records) once it is started.
keeper=$WINEPREFIX.keeper
start_keeper() {
  local old=
  [ ! -f "$keeper" ] || read -r old <"$keeper" || true
  setsid bash -c 'printf "find-window\t0\n"; sleep "$1" & echo $! >"$2"; wait' keeper "$linger" "$keeper" \
    </dev/null 2>/dev/null | setsid wine "$driver" serve >/dev/null 2>&1 &
  if [[ $old =~ ^[0-9]+$ ]] && [ "$(cat "/proc/$old/comm" 2>/dev/null)" = sleep ]; then
    kill "$old" 2>/dev/null || true
  fi
}

# A server of our own with a timeout; when one is running already (exit code 2) it serves.
wineserver -p"$linger" </dev/null >/dev/null 2>&1 || true

# Wine's own messages go to a log beside the prefix, not to our caller: the prefix's services and
# desktop process, started by the first program, inherit its output streams and would hold them
# open for as long as the server lingers, so that whoever reads them (a pipe, a script) would wait.
wine_log=$WINEPREFIX.log
# Drive Z: is the unix root in every prefix.
winfile="Z:${file//\//\\}"
code=0
case "$winfile" in
  *,*)
    # Sendara opens the first comma-separated field of its command tail, and Wine quotes an
    # argument only when it holds a blank: a comma needs the path in double quotes, which the
    # launcher passes on exactly as given.
    SENDARA_DRIVER_TAIL="\"$winfile\"" wine "$launcher" "Z:${exe//\//\\}" </dev/null >"$wine_log" 2>&1 || code=$?
    ;;
  *)
    wine "$exe" "$winfile" </dev/null >"$wine_log" 2>&1 || code=$?
    ;;
esac

# The keeper's linger counts from the end of the last program.
start_keeper

if [ "$code" -ne 0 ]; then
  tail -n 20 "$wine_log" >&2
  echo "sendara: Sendara.exe ended with exit code $code (Wine's messages are in $wine_log)" >&2
fi
exit "$code"
