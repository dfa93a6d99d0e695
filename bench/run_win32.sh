#!/usr/bin/env bash
# Runs the Win32 benchmarks under Wine on a virtual X display of their own: the paint benchmark
# (PaintView at smoothing levels 0, 1 and 2; level 0 against bare glyph output, the other levels
# against level 0; a page dense with gaiji and 傍点, notes on against off; paging through 100
# figures and hostile pictures against pages of text, and the memory it adds), OK on the settings sheet (notes on and off), a zoom step, the bookmark list with 10,000 bookmarks, the
# area each move of a mouse drag invalidates, and Ctrl+End on a line of a million notes. Builds first. Prints figures; passes or fails nothing.
#   bench/run_win32.sh [BENCH...]   only the named ones, e.g. settings_bench
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

"$root/scripts/build.sh" win32 >/dev/null
out=$root/build/win32/out
benches=("$@")
[ ${#benches[@]} -gt 0 ] || benches=(paint_bench settings_bench zoom_bench bookmark_bench drag_bench notes_bench)
for exe in "${benches[@]}"; do
  [ -f "$out/$exe.exe" ] || { echo "run_win32: $out/$exe.exe was not built" >&2; exit 1; }
done

export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 WINEDEBUG=-all WINEARCH=win32
# A prefix of the benchmark's own, copied from the project's template.
prefix=$("$root/scripts/wine-prefix.sh" copy "$root/build/wine/bench")
export WINEPREFIX=$prefix

# The first free display number from 90 on; the screen is larger than the 1024 x 768 page.
display=90
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=:$display

wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
# The template's virtual desktop is 1024 x 768; the benchmark gets a larger one of its own.
for exe in "${benches[@]}"; do
  wine explorer /desktop=bench,1280x1024 "$out/$exe.exe" </dev/null 2>/dev/null | tr -d '\r'
done
