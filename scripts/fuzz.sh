#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build/fuzz) and runs each fuzz/*.cpp target for the
# given number of seconds (default 10), with inputs up to 1 MB for the splitting and detection
# target and 4 KB for the others. Fails when a target crashes, leaks or hangs, keeping the
# input that did it in build/fuzz/artifacts/. Corpora grow in build/fuzz/corpus/ across runs.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
seconds=${1:-10}
case "$seconds" in '' | *[!0-9]*) echo "fuzz: SECONDS must be a whole number" >&2; exit 2 ;; esac

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ not found; scripts/setup.sh installs it" >&2
  exit 1
fi
scripts/build.sh fuzz

# A few well-formed starting inputs, so that the first seconds are spent near real formats.
seed() { # seed TARGET NAME BYTES...
  local dir=build/fuzz/corpus/$1
  mkdir -p "$dir"
  [ -f "$dir/seed-$2" ] || printf -- "$3" >"$dir/seed-$2"
}
seed fuzz_encoding jis '\033$BF|K\\\033(B abc'
seed fuzz_encoding euc '\306\374\313\334\216\261'
seed fuzz_encoding sjis '\223\372\226\173\r\n\201\101'
seed fuzz_encoding kana '\033(I12\033$@F|\033(J\\'
seed fuzz_encoding utf8 '\357\273\277\346\227\245\346\234\254\r\ncaf\303\251\n\360\237\230\200'
seed fuzz_encoding ties '\306\374\313\334\n\244\253\n\033$(D4G\033$A"q\n\217\264\307'
seed fuzz_encoding utf16 '\377\376a\000\351\000\075\330\102\330\267\337\r\000\n\000b\000'
seed fuzz_quoted_field logfont '-15,0,0,0,400,0,0,0,128,1,2,1,1,"@MS Mincho"'
seed fuzz_quoted_field quotes '"a,b",say ""hi"",ab"c,d"e,'
seed fuzz_bookmark_line siori '9,0,0\r\n3,5,0\r\n3,5,0\r\n1,2,1\r\n\r\n7'
seed fuzz_bookmark_line signs ' +12,-3 ,1\r-1,-1,0\n99999999999,0'
seed fuzz_logfont_text default '-15,0,0,0,400,0,0,0,128,1,2,1,1,"@\202\154\202\162 \226\276\222\251"'
seed fuzz_logfont_text odd ' +12x,,-1,4294967297,384,0,0,0,128,1,2,1,1,"a,b""c",extra'
seed fuzz_column_walk ruby '\014\005\001\001\201b\214\303\226{\211\256\201s\202\323\202\351\202\331\202\361\202\342\201t\011\202\31412\214\216\201s\202\302\202\253\201t'
seed fuzz_column_walk open '\014\005\001\001a\011\212\277\216\232\201s\202\251\202\361'
seed fuzz_notes forms '\201\155\201\224\202\122\216\232\211\272\202\260\201\156\224\114\201\155\201\224\201\165\224\114\201\166\202\311\226\124\223\137\201\156\201\246\201\155\201\224\201\165\226\330\201\166\201\101\221\346\063\220\205\217\200\061\055\070\066\055\062\071\201\156'
seed fuzz_notes marks '\202\317\202\275\201\136\201\215\201\137\201\155\201\224\215\266\202\311\203\213\203\162\225\164\202\253\201\156\222\125\223\337\201\155\201\224\215\266\202\311\201\165\202\276\202\361\202\310\201\166\202\314\203\213\203\162\225\164\202\253\217\111\202\355\202\350\201\156'
seed fuzz_notes range '\201\155\201\224\222\206\214\251\217\157\202\265\201\156\201\142\217\157\220\242\201\163\202\265\202\344\201\164\201\155\201\224\222\206\214\251\217\157\202\265\217\111\202\355\202\350\201\156'
seed fuzz_notes figures '\201m\201\224\201u\220}\201v\202\314\203L\203\203\203v\203V\203\207\203\223\225t\202\253\202\314\220}\201ifig01.png\201A\211\24148\201~\217c40\201j\223\374\202\351\201n\226\330\202\314\201m\201\224\201u\211\232\201v\201ifig02.png\201A\211\24132\201~\217c29\201j\223\374\202\351\201n\214`'
seed fuzz_find ruby '\006\212\277\216\232\202\305\201\142\212\277\216\232\201\163\202\251\202\361\202\266\201\164\202\305\202\267\n'
# Archives as the library makes them, one stored and one deflated, with a folder and a picture.
if [ ! -f build/fuzz/corpus/fuzz_zip/seed-deflate ]; then
  mkdir -p build/fuzz/corpus/fuzz_zip
  python3 - build/fuzz/corpus/fuzz_zip <<'PY'
import sys, zipfile
text = '\u7f85\u751f\u9580\r\n\uff7d\uff84\r\n'.encode('cp932') * 3
for name, method in (('stored', zipfile.ZIP_STORED), ('deflate', zipfile.ZIP_DEFLATED)):
    with zipfile.ZipFile(sys.argv[1] + '/seed-' + name, 'w', method) as z:
        z.writestr('rashomon/', b'')
        z.writestr('rashomon/fig01.png', b'\x89PNG')
        z.writestr('rashomon/rashomon.txt', text)
PY
fi
# A PNG, a GIF and the shape of a JPEG, small and whole.
if [ ! -f build/fuzz/corpus/fuzz_picture/seed-png ]; then
  mkdir -p build/fuzz/corpus/fuzz_picture
  python3 - build/fuzz/corpus/fuzz_picture <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
png = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 3, 2, 8, 2, 0, 0, 0)) +
       chunk(b'IDAT', zlib.compress(b'\0' + b'\xc8\x1e\x1e' * 3 + b'\0' + b'\x1e\x1e\xc8' * 3)) +
       chunk(b'IEND', b''))
gif = (b'GIF89a\x02\x00\x02\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00'
       b',\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02\x02\x44\x01\x00;')
jpeg = (b'\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00'
        b'\xff\xc0\x00\x0b\x08\x00\x02\x00\x03\x01\x01\x11\x00'
        b'\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00\x12\x34\xff\xd9')
for name, data in (('png', png), ('gif', gif), ('jpeg', jpeg), ('name', b'../dir\\fig01.PNG')):
    open(sys.argv[1] + '/seed-' + name, 'wb').write(data)
PY
fi
seed fuzz_find fold '\002ab\nAB Ab aB ab\n\201\163ab'
seed fuzz_find notes '\027\224L\202\252\224L\201m\201\224\201u\224L\201v\202\311\226T\223_\201n\202\252\201\246\201m\201\224\201u\226\330\201{\350\313\201v\201A\221\3463\220\205\217\2001-86-29\201n\201ke`s\201l\n'

# The loader's line splitting and encoding detection meet whole files: their target gets inputs
# up to 1 MB at once (no slow growth of the length limit), long enough for many lines and for the
# detection's blocks; the others 4 KB.
length_options() {
  case "$1" in
  fuzz_encoding) echo "-max_len=1048576 -len_control=0" ;;
  *) echo "-max_len=4096" ;;
  esac
}

mkdir -p build/fuzz/artifacts
failed=0
ran=0
for source in fuzz/*.cpp; do
  name=$(basename "$source" .cpp)
  bin=build/fuzz/$name
  if [ ! -x "$bin" ]; then
    echo "fuzz: $name was not built" >&2
    failed=1
    continue
  fi
  mkdir -p "build/fuzz/corpus/$name"
  log=build/fuzz/$name.log
  # shellcheck disable=SC2046 # the options are separate words
  if "$bin" -max_total_time="$seconds" $(length_options "$name") -timeout=25 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$name-" \
    "build/fuzz/corpus/$name" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    echo "fuzz: $name ok (${seconds} s, ${runs:-?} runs)"
  else
    echo "fuzz: $name FAILED; last lines of $log:" >&2
    tail -n 30 "$log" >&2
    failed=1
  fi
  ran=$((ran + 1))
done
if [ "$failed" -ne 0 ]; then
  echo "fuzz: failures (inputs in build/fuzz/artifacts/)" >&2
  exit 1
fi
echo "fuzz: $ran targets ran without a failure"
