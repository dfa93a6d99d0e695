#!/usr/bin/env bash
# Builds Sendara. With no argument everything; or name the parts:
#   native   the portable core with its unit tests under ASan and UBSan   (build/native)
#   bench    the benchmarks, optimised and without sanitizers             (build/bench)
#   fuzz     the libFuzzer targets, with clang                            (build/fuzz)
#   win32    Sendara.exe, the in-process tests and the test driver        (build/win32/out)
#   app      only what the run command needs: Sendara.exe, its help file, the driver and launcher
#   sample   samples/sample.txt converted to Shift_JIS                    (build/samples)
# Re-running builds only what changed.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=${SENDARA_JOBS:-$(nproc 2>/dev/null || echo 2)}

generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)

# configure DIR ARGS...: configures once; a directory made by another generator keeps its own.
configure() {
  local dir=$1
  shift
  if [ -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$dir" "$@" >/dev/null
  else
    cmake -S "$root" -B "$dir" "${generator[@]}" "$@" >/dev/null
  fi
}

build_native() {
  echo "build: native core and unit tests (build/native)"
  configure build/native -DCMAKE_BUILD_TYPE=Debug -DSENDARA_SANITIZE=ON
  cmake --build build/native -j "$jobs"
}

build_bench() {
  echo "build: benchmarks (build/bench)"
  configure build/bench -DCMAKE_BUILD_TYPE=Release -DSENDARA_SANITIZE=OFF
  cmake --build build/bench -j "$jobs"
}

build_fuzz() {
  if ! command -v clang++ >/dev/null 2>&1; then
    echo "build: clang++ not found, fuzzers skipped (scripts/setup.sh installs it)" >&2
    return 0
  fi
  echo "build: fuzz targets (build/fuzz)"
  CC=clang CXX=clang++ configure build/fuzz -DCMAKE_BUILD_TYPE=Debug -DSENDARA_FUZZ=ON
  cmake --build build/fuzz -j "$jobs"
}

configure_win32() {
  configure build/win32 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release
}

build_win32() {
  echo "build: Sendara.exe (build/win32/out)"
  configure_win32
  cmake --build build/win32 -j "$jobs"
}

build_app() {
  echo "build: Sendara.exe, the driver and the launcher (build/win32/out)"
  configure_win32
  cmake --build build/win32 -j "$jobs" --target Sendara SendaraDriver SendaraLaunch
}

build_sample() {
  mkdir -p build/samples
  if [ ! -f build/samples/sample.txt ] || [ samples/sample.txt -nt build/samples/sample.txt ]; then
    iconv -f UTF-8 -t CP932 samples/sample.txt >build/samples/sample.txt.tmp
    mv build/samples/sample.txt.tmp build/samples/sample.txt
  fi
}

parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(native bench fuzz win32 sample)
for part in "${parts[@]}"; do
  case "$part" in
    native) build_native ;;
    bench) build_bench ;;
    fuzz) build_fuzz ;;
    win32) build_win32 ;;
    app) build_app ;;
    sample) build_sample ;;
    *) echo "usage: $0 [native|bench|fuzz|win32|app|sample]..." >&2; exit 2 ;;
  esac
done
