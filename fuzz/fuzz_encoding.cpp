// Fuzzes detection and the converters on arbitrary bytes. The line and the output live in
// exactly sized heap blocks (the line without a terminator, the output n + 1 bytes), so ASan
// reports any read past the line or any write past n + 1. The block-wise scoring must agree
// with the byte-at-a-time loop. No converter may write a NUL inside the line; the UTF-8
// converter's output is always whole Shift_JIS characters. The input is also loaded as a text of
// lines, through one detection context, as the loader does, and as a UTF-16 text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/text/Encoding.h"
#include "core/document/LineBatch.h"
#include "core/document/LineSplitter.h"
#include "core/text/SjisChar.h"

namespace {

constexpr unsigned char kUntouched = 0x55;

// The converter wrote a NUL and nothing after it: the first NUL is the terminator, and every
// byte past it is still as it was.
void CheckTerminated(const char* out, size_t size) {
  const void* nul = std::memchr(out, 0, size + 1);
  if (!nul) std::abort();
  for (const char* p = static_cast<const char*>(nul) + 1; p < out + size + 1; ++p)
    if (static_cast<unsigned char>(*p) != kUntouched) std::abort();
}

// Every lead byte has its trail byte.
void CheckWholeCharacters(const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    if (IsLeadByte(p[0])) {
      if (!IsTrailByte(p[1])) std::abort();
      p += 2;
    } else {
      ++p;
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  char* line = static_cast<char*>(std::malloc(size ? size : 1));
  char* out = static_cast<char*>(std::malloc(size + 1));
  if (!line || !out) std::abort();
  if (size) std::memcpy(line, data, size);
  const char* end = line + size;
  const bool hasNul = size && std::memchr(line, 0, size);

  const int detected = DetectEncoding(line, static_cast<int>(size));
  if (detected != ENCODING_SHIFT_JIS && detected != ENCODING_ISO2022JP &&
      detected != ENCODING_EUC_JP && detected != ENCODING_UTF8)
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
  const int validity = Utf8Validity(line, end);
  // On its own a line is UTF-8 exactly when it is valid UTF-8 with a multi-byte character and no
  // escape sequence decided it first.
  if (detected == ENCODING_UTF8 && (validity != 2 || size < 2)) std::abort();
  if (validity == 2 && size >= 2 && detected != ENCODING_ISO2022JP && detected != ENCODING_UTF8)
    std::abort();

  for (int encoding :
       {ENCODING_DETECT, ENCODING_SHIFT_JIS, ENCODING_ISO2022JP, ENCODING_EUC_JP, ENCODING_UTF8}) {
    std::memset(out, kUntouched, size + 1);
    const int applied = ConvertLine(line, end, encoding, out, size + 1);
    if (encoding > 0 && applied != encoding) std::abort();
    if (encoding <= 0 && applied != detected) std::abort();
    // A NUL is a character of the line: within the line's own room it is written as '?' (as 〓
    // once the room asked for is given), and nothing of the line is lost after it.
    if (applied == ENCODING_SHIFT_JIS) {
      for (size_t i = 0; i < size; ++i)
        if (out[i] != (line[i] ? line[i] : '?')) std::abort();
      if (out[size] != 0) std::abort();
    }
    if (hasNul) {
      if (!std::memchr(out, 0, size + 1)) std::abort();
      continue;
    }
    CheckTerminated(out, size);
    if (applied == ENCODING_UTF8) CheckWholeCharacters(out);
  }
  // Converted as valid UTF-8, the text is exactly what the converter gives it.
  if (validity == 2 && !hasNul) {
    std::memset(out, kUntouched, size + 1);
    Utf8ToShiftJis(line, end, out);
    CheckTerminated(out, size);
    CheckWholeCharacters(out);
  }

  // The loader's path: the text with its spare byte, split, and each line terminated and
  // converted in place through one context. Each record is exactly sized by MakeLineRecord.
  char* buffer = static_cast<char*>(std::malloc(size + 1));
  if (!buffer) std::abort();
  if (size) std::memcpy(buffer, data, size);
  DetectionContext context;
  StartDetection(context);
  SplitBuffer(buffer, size, [&](char* begin, char* lineEnd) {
    LineRecord* record = MakeLineRecord(begin, lineEnd, ENCODING_DETECT, &context);
    if (!record || !record->text) std::abort();
    // Gaiji notes make a UTF-8 character of two bytes at most fourteen.
    if (std::strlen(record->text) > 7 * static_cast<size_t>(lineEnd - begin)) std::abort();
    FreeLineRecord(record);
  });
  // And line by line with the converted text checked: no NUL inside a converted line (its bytes
  // hold none), whole characters out of every line taken as UTF-8.
  if (size) std::memcpy(buffer, data, size);
  DetectionContext again;
  StartDetection(again);
  bool first = true;
  SplitBuffer(buffer, size, [&](char* begin, char* lineEnd) {
    TerminateLine(begin, lineEnd);
    size_t n = std::strlen(begin);
    // Both conversions get the same room: where gaiji notes do not fit, a converter writes 〓
    // instead, so outputs of different rooms may differ.
    const size_t room = n + 1;
    char* converted = static_cast<char*>(std::malloc(room));
    char* direct = static_cast<char*>(std::malloc(room));
    if (!converted || !direct) std::abort();
    const int applied = ConvertLine(begin, begin + n, ENCODING_DETECT, converted, room, nullptr, &again);
    if (!std::memchr(converted, 0, room)) std::abort();
    // The same as the applied encoding's converter gives, which writes nothing after its NUL.
    if (first && n >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0) {
      begin += 3;
      n -= 3;
    }
    first = false;
    std::memset(direct, kUntouched, room);
    ConvertLine(begin, begin + n, applied, direct, room);
    CheckTerminated(direct, room - 1);
    if (std::strcmp(direct, converted) != 0) std::abort();
    if (applied == ENCODING_UTF8) CheckWholeCharacters(converted);
    std::free(direct);
    std::free(converted);
  });
  std::free(buffer);

  // The loader's path for a UTF-16 text: converted in place in pieces, the 〓 of each character
  // beyond code page 932 queued by where it stands, then split and carved with the queue. Every
  // item is taken by its line, and the lines are whole characters.
  char* text = static_cast<char*>(std::malloc(size + 1));
  if (!text) std::abort();
  BeyondQueue queue;
  StartBeyondQueue(queue);
  const BeyondSink beyond = QueueSink(queue);
  const size_t step = size ? 1 + data[0] % 9 : 1;
  size_t have = 0, pending = 0;
  for (size_t at = 0; at < size || pending;) {
    const size_t n = size - at < step ? size - at : step;
    std::memcpy(text + have + pending, data + at, n);
    at += n;
    size_t consumed = 0;
    queue.origin = have;
    const size_t made = Utf16ToShiftJis(text + have, pending + n, data[0] & 1, at == size,
                                        text + have, &consumed, &beyond);
    if (made > consumed || consumed > pending + n) std::abort();
    std::memmove(text + have + made, text + have + consumed, pending + n - consumed);
    pending += n - consumed;
    have += made;
    if (at == size) break;
  }
  LineCarver carver;
  StartCarving(carver);
  LineBatch* batch = NewLineBatch(1);
  if (!batch) std::abort();
  SplitBuffer(text, have, [&](char* begin, char* lineEnd) {
    if (batch->count == batch->capacity && !GrowLineBatch(*batch, 1 << 20)) std::abort();
    const LineRecord* record = CarveLine(carver, *batch, begin, lineEnd, ENCODING_SHIFT_JIS,
                                         nullptr, have - static_cast<size_t>(lineEnd - text),
                                         &queue, static_cast<size_t>(begin - text));
    if (!record) std::abort();
    CheckWholeCharacters(record->text);
  });
  if (queue.first != queue.count) std::abort();
  FreeLineBatch(batch);
  FreeBeyondQueue(queue);
  std::free(text);
  std::free(out);
  std::free(line);
  return 0;
}
