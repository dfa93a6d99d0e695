// Per-line encoding detection (escape sequences first, then Shift_JIS and EUC-JP plausibility
// scores, Shift_JIS winning ties) and the two converters to Shift_JIS, which share the JIS X 0208
// row/cell arithmetic of JisPairToShiftJis. Pure byte functions: no state, no allocation.
#include "document/Encoding.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kLf = 0x0A;

// True when the three bytes at p are ESC a b.
inline bool IsEscape(const unsigned char* p, unsigned char a, unsigned char b) noexcept {
  return p[0] == kEsc && p[1] == a && p[2] == b;
}

int DetectEncodingSized(const char* text, size_t n) noexcept {
  if (n < 2) return ENCODING_SHIFT_JIS;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);

  // An ESC is looked at only where two more bytes of the text follow it (offsets 0 .. n - 3).
  const unsigned char* lastEsc = s + n - 2;
  for (const unsigned char* p = s; p < lastEsc;) {
    const void* hit = std::memchr(p, kEsc, static_cast<size_t>(lastEsc - p));
    if (!hit) break;
    p = static_cast<const unsigned char*>(hit);
    if (IsEscape(p, '$', 'B') || IsEscape(p, '$', '@') || IsEscape(p, '(', 'I'))
      return ENCODING_ISO2022JP;
    ++p;
  }

  // One LF-delimited segment after another until the scores differ; a tie everywhere is Shift_JIS.
  const char* end = text + n;
  for (const char* segment = text;;) {
    int sjis = ScoreShiftJis(segment, end);
    int euc = ScoreEucJp(segment, end);
    if (sjis > euc) return ENCODING_SHIFT_JIS;
    if (sjis < euc) return ENCODING_EUC_JP;
    const void* lf = std::memchr(segment, kLf, static_cast<size_t>(end - segment));
    if (!lf) return ENCODING_SHIFT_JIS;
    segment = static_cast<const char*>(lf) + 1;
  }
}

} // namespace

int DetectEncoding(const char* text, int n) noexcept {
  if (!text || n < 0) return ENCODING_SHIFT_JIS;
  return DetectEncodingSized(text, static_cast<size_t>(n));
}

int ScoreShiftJis(const char* begin, const char* end) noexcept {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(begin);
  const unsigned char* e = reinterpret_cast<const unsigned char*>(end);
  if (p >= e) return 100;
  int score = 100;
  bool trailExpected = false;
  for (; p < e; ++p) {
    unsigned char b = *p;
    if (b == kLf) break;
    if (trailExpected) {
      if (b < 0x40 || b > 0xFC) return 0; // 0x7F is accepted as a trail byte here
      trailExpected = false;
    } else if (b <= 0x80 || (b >= 0xA0 && b <= 0xDF)) {
      // One-byte character: ASCII, 0x80, 0xA0 and the half-width katakana.
    } else {
      // Lead byte 0x81..0x9F or 0xE0..0xFF; those from 0xEB up are rare in real Shift_JIS.
      if (b >= 0xEB) {
        if (score <= 50) return 0;
        score -= 50;
      }
      trailExpected = true;
    }
  }
  return trailExpected ? 0 : score;
}

int ScoreEucJp(const char* begin, const char* end) noexcept {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(begin);
  const unsigned char* e = reinterpret_cast<const unsigned char*>(end);
  if (p >= e) return 100;
  int state = 0; // 0 at a character start, 1 second byte of a pair, 2 byte after SS2 (0x8E)
  for (; p < e; ++p) {
    unsigned char b = *p;
    if (b == kLf) break;
    if (state == 1) {
      if (b < 0xA1 || b > 0xFE) return 0;
      state = 0;
    } else if (state == 2) {
      if (b < 0xA0 || b > 0xDF) return 0;
      state = 0;
    } else if (b == 0x8E) {
      state = 2;
    } else if (b >= 0xA1 && b <= 0xFE) {
      state = 1;
    }
  }
  return state == 0 ? 100 : 0;
}

void JisPairToShiftJis(unsigned char& c1, unsigned char& c2) noexcept {
  // Signed comparisons: a cell byte with the high bit set (only JisToShiftJis can pass one)
  // counts as below 0x60.
  const int row = static_cast<signed char>(c1);
  const int cell = static_cast<signed char>(c2);
  if (c1 & 1)
    c2 = static_cast<unsigned char>(cell < 0x60 ? c2 + 0x1F : c2 + 0x20);
  else
    c2 = static_cast<unsigned char>(c2 + 0x7E);
  c1 = static_cast<unsigned char>(row < 0x5F ? (c1 + 0xE1) / 2 : (c1 + 0x161) / 2);
}

void JisToShiftJis(const char* begin, const char* end, char* output) noexcept {
  // Designations understood: ESC $ B and ESC $ @ (JIS X 0208 and its 1978 edition, which share
  // the code points), ESC ( B and ESC ( J (ASCII and JIS X 0201 Roman: Shift_JIS's own one-byte
  // set), ESC ( I (JIS X 0201 katakana, whose Shift_JIS codes are the 7-bit codes + 0x80).
  // Any other escape is ordinary bytes of the current mode. Every escape consumes three bytes
  // and writes none, so the one pair that can start at the last byte still fits in n + 1.
  enum { kAscii, kKanji, kKana } mode = kAscii;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(begin);
  const unsigned char* e = reinterpret_cast<const unsigned char*>(end);
  unsigned char* out = reinterpret_cast<unsigned char*>(output);
  while (p < e) {
    if (*p == kEsc && e - p >= 3) {
      if (IsEscape(p, '$', 'B') || IsEscape(p, '$', '@')) {
        mode = kKanji;
        p += 3;
        continue;
      }
      if (IsEscape(p, '(', 'B') || IsEscape(p, '(', 'J')) {
        mode = kAscii;
        p += 3;
        continue;
      }
      if (IsEscape(p, '(', 'I')) {
        mode = kKana;
        p += 3;
        continue;
      }
    }
    unsigned char b = *p;
    if (mode == kKanji && b >= 0x21 && b <= 0x7E) {
      // A pair starting at the last byte takes the NUL that ends the line as its cell.
      unsigned char c1 = b;
      unsigned char c2 = (e - p >= 2) ? p[1] : 0;
      JisPairToShiftJis(c1, c2);
      *out++ = c1;
      *out++ = c2;
      p += 2;
    } else if (mode == kKana && b >= 0x21 && b <= 0x5F) {
      *out++ = static_cast<unsigned char>(b + 0x80);
      ++p;
    } else {
      *out++ = b;
      ++p;
    }
  }
  *out = 0;
}

void EucToShiftJis(const char* begin, const char* end, char* output) noexcept {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(begin);
  const unsigned char* e = reinterpret_cast<const unsigned char*>(end);
  unsigned char* out = reinterpret_cast<unsigned char*>(output);
  while (p < e) {
    unsigned char lead = *p++;
    if (lead < 0x80) {
      *out++ = lead;
      continue;
    }
    if (p == e) break; // a lead byte left open at the end is dropped
    unsigned char b = *p++;
    if (lead == 0x8E && b >= 0x80) {
      *out++ = b; // half-width katakana: the same one-byte code in Shift_JIS
    } else if (b >= 0x80) {
      // 0x8F (single shift 3) is not special: it pairs with the next byte like any lead byte.
      unsigned char c1 = lead & 0x7F;
      unsigned char c2 = b & 0x7F;
      JisPairToShiftJis(c1, c2);
      *out++ = c1;
      *out++ = c2;
    } else {
      *out++ = lead;
      *out++ = b;
    }
  }
  *out = 0;
}

int ConvertLine(const char* begin, const char* end, int encoding, char* output) noexcept {
  size_t n = end > begin ? static_cast<size_t>(end - begin) : 0;
  if (encoding <= 0) encoding = DetectEncodingSized(begin, n);
  switch (encoding) {
  case ENCODING_ISO2022JP:
    JisToShiftJis(begin, begin + n, output);
    break;
  case ENCODING_EUC_JP:
    EucToShiftJis(begin, begin + n, output);
    break;
  default:
    if (n) std::memcpy(output, begin, n);
    output[n] = 0;
    break;
  }
  return encoding;
}
