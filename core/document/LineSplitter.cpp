// Line splitting and the platform-free half of emitting a line: terminate it in place, detect
// and convert its encoding, and wrap it in a LineRecord for the line list.
#include "core/document/LineSplitter.h"

#include <cstdint>
#include <cstring>

#include "core/text/Encoding.h"
#include "core/text/Sse2.h"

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

namespace {

#if SENDARA_SSE2
// SkipToCrOrLf sixteen bytes at a time, one compare per terminator, while sixteen are left: the
// offset of the first CR or LF, or where fewer than sixteen bytes are left.
SENDARA_SSE2_TARGET size_t SkipToCrOrLfSse2(const char* buf, size_t k, size_t n) noexcept {
  const __m128i lfs = _mm_set1_epi8(kLf), crs = _mm_set1_epi8(kCr);
  for (; n - k >= 16; k += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + k));
    const int hits =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lfs), _mm_cmpeq_epi8(v, crs)));
    if (hits) return k + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
  }
  return k;
}
#endif

// The first offset from k on whose byte is CR or LF, or n. Eight bytes at a time otherwise: a
// byte of w ^ 0x0A.. (or ^ 0x0D..) is zero exactly where w holds LF (or CR).
size_t SkipToCrOrLf(const char* buf, size_t k, size_t n) noexcept {
#if SENDARA_SSE2
  if (n - k >= 16 && HasSse2()) {
    k = SkipToCrOrLfSse2(buf, k, n);
    if (n - k >= 16) return k;
  }
#endif
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  for (; n - k >= 8; k += 8) {
    uint64_t w;
    std::memcpy(&w, buf + k, 8);
    const uint64_t lf = w ^ (kOnes * kLf);
    const uint64_t cr = w ^ (kOnes * kCr);
    if (((lf - kOnes) & ~lf & kHighs) | ((cr - kOnes) & ~cr & kHighs)) break;
  }
  while (k < n && buf[k] != kLf && buf[k] != kCr) ++k;
  return k;
}

} // namespace

bool SplitUntilLineEnd(LineSplitter& s, const char* buf, size_t* i, size_t n, size_t* begin,
                       size_t* end) noexcept {
  size_t k = *i;
  while (k < n) {
    // After a CR the next byte always decides; otherwise only CR and LF can end a line.
    if (!s.previousCR) {
      k = SkipToCrOrLf(buf, k, n);
      if (k == n) break;
    }
    if (SplitByte(s, buf, k++, begin, end)) {
      *i = k;
      return true;
    }
  }
  *i = k;
  return false;
}

void FinishSplitting(const LineSplitter& s, size_t n, size_t* begin, size_t* end) noexcept {
  *begin = s.lineStart;
  *end = n;
}

size_t LineLengthOf(const char* begin, const char* end) noexcept {
  const size_t n = end > begin ? static_cast<size_t>(end - begin) : 0;
  return n && end[-1] == kCr ? n - 1 : n;
}

char* TerminateLine(char* begin, char* end) noexcept {
  *end = 0;
  if (end > begin && end[-1] == kCr) end[-1] = 0;
  return begin;
}

LineRecord* MakeLineRecord(char* begin, char* end, int encoding, DetectionContext* context,
                           BlockAllocator allocate) noexcept {
  // A NUL inside the line is a character of it (ConvertLine writes it as 〓): the line's length
  // is carried, not found by the NUL that ends it.
  const size_t n = LineLengthOf(begin, end);
  TerminateLine(begin, end);

  LineRecord* record = static_cast<LineRecord*>(allocate(sizeof(LineRecord)));
  if (!record) return nullptr;
  // An empty line is a one-byte zeroed block; anything else gets n + 1 bytes, which the
  // converters stay within, unless a UTF-8 line holds characters that code page 932 lacks: it is
  // converted again into the room their gaiji notes need.
  char* text = static_cast<char*>(allocate(n + 1));
  if (!text) {
    FreeBlock(record);
    return nullptr;
  }
  // An empty line too counts in the context: only the first line can begin with a byte order mark.
  if (n || context) {
    const DetectionContext before = context ? *context : DetectionContext{};
    size_t needed = n + 1;
    const int applied = ConvertLine(begin, begin + n, encoding, text, n + 1, &needed, context);
    if (needed > n + 1) {
      // Without the memory the line keeps 〓 for those characters.
      if (char* wider = static_cast<char*>(allocate(needed))) {
        if (context) *context = before;
        ConvertLine(begin, begin + n, context ? encoding : applied, wider, needed, nullptr,
                    context);
        FreeBlock(text);
        text = wider;
      }
    }
  }
  record->text = text;
  return record;
}
