#!/usr/bin/env bash
# The benchmark command. Builds an optimised native tree without sanitizers (build/bench), runs
# every benchmark program built from bench/*.cpp, times the iconv command on the files that
# bench_encoding measures, and then runs the Win32 benchmarks under Wine (bench/run_win32.sh;
# SENDARA_BENCH_WIN32=0 skips them). Prints figures; a missing corpus is reported, not failed.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
corpus=$(cd "$root/.." && pwd)/shared/corpus

"$root/scripts/build.sh" bench >/dev/null

status=0
encoding_out=$(mktemp)
trap 'rm -f "$encoding_out"' EXIT
for source in bench/*.cpp; do
  name=$(basename "$source" .cpp)
  bin=build/bench/$name
  echo "== $name"
  if [ ! -x "$bin" ]; then
    echo "bench: $bin was not built" >&2
    status=1
    continue
  fi
  if [ "$name" = bench_encoding ]; then
    "$bin" | tee "$encoding_out" || status=1
  else
    "$bin" || status=1
  fi
done

# The iconv command on the same files: wall time of whole processes (start-up included), the
# best of five rounds of ten runs each.
echo "== iconv command (whole processes, best of 5 x 10 runs)"
iconv_rate() { # FROM FILE -> MB/s
  local from=$1 file=$2 best="" round start end ns
  for round in 1 2 3 4 5; do
    start=$(date +%s%N)
    for _ in 1 2 3 4 5 6 7 8 9 10; do iconv -f "$from" -t CP932 "$file" >/dev/null; done
    end=$(date +%s%N)
    ns=$(((end - start) / 10))
    if [ -z "$best" ] || [ "$ns" -lt "$best" ]; then best=$ns; fi
  done
  awk -v bytes="$(stat -c %s "$file")" -v ns="$best" 'BEGIN { printf "%.1f", bytes / (ns / 1e9) / 1e6 }'
}
if ! command -v iconv >/dev/null 2>&1; then
  echo "iconv: not installed; comparison skipped"
elif [ ! -d "$corpus" ]; then
  echo "iconv: corpus not found at $corpus; comparison skipped"
else
  printf '%-12s %12s %14s %8s\n' encoding "ours MB/s" "iconv cmd MB/s" ratio
  while read -r label from file; do
    path=$corpus/$file
    [ -f "$path" ] || { echo "$label: $path not found"; continue; }
    if ! iconv -f "$from" -t CP932 "$path" >/dev/null 2>&1; then
      echo "$label: iconv -f $from -t CP932 rejects $file"
      continue
    fi
    theirs=$(iconv_rate "$from" "$path")
    ours=$(awk -v l="$label" '$1 == l && $3 ~ /^[0-9.]+$/ { print $3 }' "$encoding_out")
    if [ -n "$ours" ]; then
      ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.1fx", a / b }')
    else
      ours=-
      ratio=-
    fi
    printf '%-12s %12s %14s %8s\n' "$label" "$ours" "$theirs" "$ratio"
  done <<'LIST'
EUC-JP EUC-JP-MS aozora-converted/wagahai_wa_neko_789_ruby_5639.eucjp.txt
ISO-2022-JP ISO-2022-JP aozora-converted/wagahai_wa_neko_789_ruby_5639.iso2022jp.txt
LIST
fi

if [ "${SENDARA_BENCH_WIN32:-1}" != 0 ] && [ -x bench/run_win32.sh ]; then
  echo "== Win32 benchmarks (bench/run_win32.sh)"
  bench/run_win32.sh || status=1
fi
exit "$status"
