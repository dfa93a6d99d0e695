// Line splitting and the platform-free half of emitting a line: terminate it in place, detect
// and convert its encoding, and wrap it in a LineRecord for the line list.
#include "document/LineSplitter.h"

#include <cstring>

#include "document/Encoding.h"

namespace {
constexpr char kCr = '\r';
constexpr char kLf = '\n';
} // namespace

void StartSplitting(LineSplitter& s) noexcept {
  s.lineStart = 0;
  s.previousCR = false;
}

bool SplitByte(LineSplitter& s, const char* buf, size_t i, size_t* begin, size_t* end) noexcept {
  const char b = buf[i];
  bool ended = false;
  if (b == kLf) {
    *begin = s.lineStart;
    *end = i;
    s.lineStart = i + 1;
    ended = true;
  } else if (s.previousCR) {
    // The CR before this byte ended the line; a lone CR is no part of it.
    *begin = s.lineStart;
    *end = i - 1;
    s.lineStart = i;
    ended = true;
  }
  s.previousCR = (b == kCr);
  return ended;
}

void FinishSplitting(const LineSplitter& s, size_t n, size_t* begin, size_t* end) noexcept {
  *begin = s.lineStart;
  *end = n;
}

char* TerminateLine(char* begin, char* end) noexcept {
  *end = 0;
  if (end > begin && end[-1] == kCr) end[-1] = 0;
  return begin;
}

LineRecord* MakeLineRecord(char* begin, char* end, int encoding) noexcept {
  TerminateLine(begin, end);
  const void* nul = std::memchr(begin, 0, static_cast<size_t>(end - begin) + 1);
  const size_t n = static_cast<size_t>(static_cast<const char*>(nul) - begin);

  LineRecord* record = static_cast<LineRecord*>(AllocBlock(sizeof(LineRecord)));
  if (!record) return nullptr;
  // An empty line is a one-byte zeroed block; anything else gets n + 1 bytes, which both
  // converters stay within.
  char* text = static_cast<char*>(AllocBlock(n + 1));
  if (!text) {
    FreeBlock(record);
    return nullptr;
  }
  if (n) ConvertLine(begin, begin + n, encoding, text);
  record->text = text;
  return record;
}
