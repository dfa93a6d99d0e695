// Fuzzes detection and both converters on arbitrary bytes. The line and the output live in
// exactly sized heap blocks (the line without a terminator, the output n + 1 bytes), so ASan
// reports any read past the line or any write past n + 1. The block-wise scoring must agree
// with the byte-at-a-time loop.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "document/Encoding.h"
#include "document/LineSplitter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  char* line = static_cast<char*>(std::malloc(size ? size : 1));
  char* out = static_cast<char*>(std::malloc(size + 1));
  if (!line || !out) std::abort();
  if (size) std::memcpy(line, data, size);
  const char* end = line + size;

  const int detected = DetectEncoding(line, static_cast<int>(size));
  if (detected != ENCODING_SHIFT_JIS && detected != ENCODING_ISO2022JP &&
      detected != ENCODING_EUC_JP)
    std::abort();
  const int sjis = ScoreShiftJis(line, end);
  const int euc = ScoreEucJp(line, end);
  if ((sjis != 0 && sjis != 50 && sjis != 100) || (euc != 0 && euc != 100)) std::abort();
  // The block-wise scores agree with the byte-at-a-time loop.
  const void* lf = size ? std::memchr(line, '\n', size) : nullptr;
  const char* segmentEnd = lf ? static_cast<const char*>(lf) : end;
  int portableSjis = -1, portableEuc = -1;
  ScoreSegmentPortable(line, segmentEnd, &portableSjis, &portableEuc);
  if (portableSjis != sjis || portableEuc != euc) std::abort();

  for (int encoding : {ENCODING_DETECT, ENCODING_SHIFT_JIS, ENCODING_ISO2022JP, ENCODING_EUC_JP}) {
    std::memset(out, 0x55, size + 1);
    const int applied = ConvertLine(line, end, encoding, out);
    if (encoding > 0 && applied != encoding) std::abort();
    if (encoding <= 0 && applied != detected) std::abort();
    // A NUL always ends the output within the n + 1 bytes.
    if (!std::memchr(out, 0, size + 1)) std::abort();
    if (applied == ENCODING_SHIFT_JIS && std::memcmp(out, line, size) != 0) std::abort();
  }

  // The loader's path: the line with its spare byte, terminated and converted in place.
  char* buffer = static_cast<char*>(std::malloc(size + 1));
  if (!buffer) std::abort();
  if (size) std::memcpy(buffer, data, size);
  SplitBuffer(buffer, size, [](char* begin, char* lineEnd) {
    LineRecord* record = MakeLineRecord(begin, lineEnd, ENCODING_DETECT);
    if (!record || !record->text) std::abort();
    if (std::strlen(record->text) > static_cast<size_t>(lineEnd - begin)) std::abort();
    FreeLineRecord(record);
  });
  std::free(buffer);
  std::free(out);
  std::free(line);
  return 0;
}
