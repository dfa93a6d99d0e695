// Per-line encoding detection (escape sequences first, then Shift_JIS and EUC-JP plausibility
// scores, Shift_JIS winning ties) and the two converters to Shift_JIS, which share the JIS X 0208
// row/cell arithmetic of JisPairToShiftJis. Pure byte functions: no state, no allocation.
#include "document/Encoding.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kLf = 0x0A;

// True when the three bytes at p are ESC a b.
inline bool IsEscape(const unsigned char* p, unsigned char a, unsigned char b) noexcept {
  return p[0] == kEsc && p[1] == a && p[2] == b;
}

// Byte classes for both plausibility scores, one bit each.
enum : unsigned char {
  kSjisLead = 1 << 0,  // 0x81..0x9F, 0xE0..0xFF (0x80, 0xA0..0xDF are one-byte characters)
  kSjisTrail = 1 << 1, // 0x40..0xFC, 0x7F included
  kSjisRare = 1 << 2,  // 0xEB..0xFF: lead bytes that real Shift_JIS text seldom has
  kEucByte = 1 << 3,   // 0xA1..0xFE: either byte of a two-byte EUC-JP character
  kEucSs2 = 1 << 4,    // 0x8E: single shift 2, a half-width katakana follows
  kEucKana = 1 << 5,   // 0xA0..0xDF: the byte after single shift 2
};

struct ByteClasses {
  unsigned char of[256];
  constexpr ByteClasses() : of() {
    for (int b = 0; b < 256; ++b) {
      unsigned c = 0;
      if ((b >= 0x81 && b <= 0x9F) || b >= 0xE0) c |= kSjisLead;
      if (b >= 0x40 && b <= 0xFC) c |= kSjisTrail;
      if (b >= 0xEB) c |= kSjisRare;
      if (b >= 0xA1 && b <= 0xFE) c |= kEucByte;
      if (b == 0x8E) c |= kEucSs2;
      if (b >= 0xA0 && b <= 0xDF) c |= kEucKana;
      of[b] = static_cast<unsigned char>(c);
    }
  }
};
constexpr ByteClasses kClasses;

struct Scores {
  int sjis; // 100, 50 or 0
  int euc;  // 100 or 0
};

// Both scores of [p, e), which holds no LF, in one pass. The rules' "result is 0 at once"
// exits become sticky flags, so the loop has no branch that depends on the text: the only
// dependency from byte to byte is the parser state, which keeps mixed and EUC-JP text fast.
Scores ScoreSegment(const unsigned char* p, const unsigned char* e) noexcept {
  if (p >= e) return {100, 100};
  unsigned trail = 0, sjisBad = 0,
           rare = 0; // Shift_JIS: expecting a trail byte; invalid; rare leads
  unsigned second = 0, kana = 0, eucBad = 0; // EUC-JP: in a pair; after SS2; invalid
  for (; p < e; ++p) {
    const unsigned c = kClasses.of[*p];
    sjisBad |= trail & ~(c >> 1) & 1;
    const unsigned lead = ~trail & c & 1;
    rare += lead & (c >> 2) & 1;
    trail = lead;
    eucBad |= ((second & ~(c >> 3)) | (kana & ~(c >> 5))) & 1;
    const unsigned start = ~(second | kana) & 1;
    second = start & (c >> 3) & 1;
    kana = start & (c >> 4) & 1;
  }
  Scores s;
  s.sjis = (sjisBad | trail) || rare >= 2 ? 0 : rare ? 50 : 100;
  s.euc = (eucBad | second | kana) ? 0 : 100;
  return s;
}

#if defined(__SSE2__)
// The same scores, 64 bytes at a time. Each byte class becomes a 64-bit mask, and the parser
// state of both encodings (which bytes are trail bytes of a Shift_JIS pair, which are second
// bytes of an EUC-JP pair) is found for the whole block with carries instead of byte by byte.
// A run of consecutive pair-starting bytes alternates start, second, start, ...; a run that
// begins at an even bit has its starts on even bits, one at an odd bit on odd bits.
struct PairParser {
  uint64_t carry = 0; // the first byte of the next block is the second byte of a pair

  // Positions of the bytes that start a pair, given the bytes that may start one.
  uint64_t Starts(uint64_t mayStart) noexcept {
    constexpr uint64_t kEven = 0x5555555555555555ull;
    const uint64_t m = mayStart & ~carry;
    const uint64_t runStarts = m & ~(m << 1);
    const uint64_t evenRuns = m & ~(m + (runStarts & kEven));
    const uint64_t oddRuns = m & ~evenRuns;
    const uint64_t starts = (evenRuns & kEven) | (oddRuns & ~kEven);
    return starts;
  }
};

inline uint64_t Mask16(__m128i v) noexcept {
  return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v)) & 0xFFFFu);
}

struct BlockMasks {
  uint64_t sjisLead, sjisBadTrail, sjisRare, eucByte, eucSs2, eucKana;
};

// Class masks of 64 bytes; bit i is byte i.
BlockMasks ClassifyBlock(const unsigned char* p) noexcept {
  BlockMasks m{0, 0, 0, 0, 0, 0};
  const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
  for (int k = 0; k < 4; ++k) {
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i x = _mm_xor_si128(raw, flip); // signed order of the unsigned bytes
    auto gt = [&](int v) { return _mm_cmpgt_epi8(x, _mm_set1_epi8(static_cast<char>(v - 0x80))); };
    auto lt = [&](int v) { return _mm_cmplt_epi8(x, _mm_set1_epi8(static_cast<char>(v - 0x80))); };
    const int shift = 16 * k;
    // 0x81..0x9F or 0xE0..0xFF
    m.sjisLead |= Mask16(_mm_or_si128(_mm_and_si128(gt(0x80), lt(0xA0)), gt(0xDF))) << shift;
    // below 0x40 or above 0xFC
    m.sjisBadTrail |= Mask16(_mm_or_si128(lt(0x40), gt(0xFC))) << shift;
    m.sjisRare |= Mask16(gt(0xEA)) << shift;
    m.eucByte |= Mask16(_mm_and_si128(gt(0xA0), lt(0xFF))) << shift;
    m.eucSs2 |= Mask16(_mm_cmpeq_epi8(raw, _mm_set1_epi8(static_cast<char>(0x8E)))) << shift;
    m.eucKana |= Mask16(_mm_and_si128(gt(0x9F), lt(0xE0))) << shift;
  }
  return m;
}

Scores ScoreSegmentVector(const unsigned char* p, const unsigned char* e) noexcept {
  if (p >= e) return {100, 100};
  PairParser sjis, euc;
  uint64_t sjisBad = 0, eucBad = 0, eucAfterSs2 = 0;
  unsigned rare = 0;
  // Zeros after the end stand for the end itself: 0x00 is no valid trail or second byte, so a
  // pair left open at the end is caught like an invalid byte.
  alignas(16) unsigned char tail[64];
  while (p < e) {
    const unsigned char* block = p;
    if (e - p < 64) {
      std::memset(tail, 0, sizeof tail);
      std::memcpy(tail, p, static_cast<size_t>(e - p));
      block = tail;
    }
    p += 64;
    const BlockMasks m = ClassifyBlock(block);

    const uint64_t lead = sjis.Starts(m.sjisLead);
    const uint64_t trail = (lead << 1) | sjis.carry;
    sjis.carry = lead >> 63;
    sjisBad |= trail & m.sjisBadTrail;
    rare += static_cast<unsigned>(__builtin_popcountll(lead & m.sjisRare));

    const uint64_t first = euc.Starts(m.eucByte | m.eucSs2);
    const uint64_t afterSs2 = ((first & m.eucSs2) << 1) | eucAfterSs2;
    const uint64_t second = (first << 1) | euc.carry;
    euc.carry = first >> 63;
    eucAfterSs2 = (first & m.eucSs2) >> 63;
    eucBad |= (second & ~afterSs2 & ~m.eucByte) | (afterSs2 & ~m.eucKana);
  }
  Scores s;
  s.sjis = (sjisBad | sjis.carry) || rare >= 2 ? 0 : rare ? 50 : 100;
  s.euc = (eucBad | euc.carry) ? 0 : 100;
  return s;
}
#endif

// The scores of the text from p up to the first LF or e.
Scores ScoreUpToLf(const char* p, const char* e) noexcept {
  const void* lf = p < e ? std::memchr(p, kLf, static_cast<size_t>(e - p)) : nullptr;
  const char* stop = lf ? static_cast<const char*>(lf) : e;
  const unsigned char* b = reinterpret_cast<const unsigned char*>(p);
  const unsigned char* s = reinterpret_cast<const unsigned char*>(stop);
#if defined(__SSE2__)
  // Short segments are not worth a block.
  if (s - b >= 32) return ScoreSegmentVector(b, s);
#endif
  return ScoreSegment(b, s);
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
    const Scores sc = ScoreUpToLf(segment, end);
    if (sc.sjis > sc.euc) return ENCODING_SHIFT_JIS;
    if (sc.sjis < sc.euc) return ENCODING_EUC_JP;
    const void* lf = std::memchr(segment, kLf, static_cast<size_t>(end - segment));
    if (!lf) return ENCODING_SHIFT_JIS;
    segment = static_cast<const char*>(lf) + 1;
  }
}

// JisPairToShiftJis for 7-bit rows and cells, as tables: kRow[c1] and kCell[c1 & 1][c2].
struct PairTables {
  unsigned char row[128];
  unsigned char cell[2][128];
  constexpr PairTables() : row(), cell() {
    for (int c = 0; c < 128; ++c) {
      row[c] = static_cast<unsigned char>(c < 0x5F ? (c + 0xE1) / 2 : (c + 0x161) / 2);
      cell[0][c] = static_cast<unsigned char>(c + 0x7E);
      cell[1][c] = static_cast<unsigned char>(c < 0x60 ? c + 0x1F : c + 0x20);
    }
  }
};
constexpr PairTables kPairs;

inline bool IsJisByte(unsigned char b) noexcept { return b >= 0x21 && b <= 0x7E; }

inline uint64_t Load8(const unsigned char* p) noexcept {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// True when all eight bytes of w lie in 0x21..0x7E. With the high bits clear, b + 0x5F reaches
// 0x80 exactly from 0x21 up and b + 0x01 exactly from 0x7F up, and neither sum carries into the
// next byte.
inline bool AllJisBytes(uint64_t w) noexcept {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  if (w & kHighs) return false;
  return ((w + kOnes * 0x5F) & kHighs) == kHighs && ((w + kOnes) & kHighs) == 0;
}

} // namespace

int DetectEncoding(const char* text, int n) noexcept {
  if (!text || n < 0) return ENCODING_SHIFT_JIS;
  return DetectEncodingSized(text, static_cast<size_t>(n));
}

int ScoreShiftJis(const char* begin, const char* end) noexcept {
  return ScoreUpToLf(begin, end).sjis;
}

int ScoreEucJp(const char* begin, const char* end) noexcept { return ScoreUpToLf(begin, end).euc; }

void ScoreSegmentPortable(const char* begin, const char* end, int* sjis, int* euc) noexcept {
  const Scores s = ScoreSegment(reinterpret_cast<const unsigned char*>(begin),
                                reinterpret_cast<const unsigned char*>(end));
  *sjis = s.sjis;
  *euc = s.euc;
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
    // The escape test is made at every character start.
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
    const unsigned char b = *p;
    if (mode == kKanji && IsJisByte(b)) {
      // Runs of whole pairs go through the tables; ESC is no JIS byte, so a run stops before it.
      if (e - p >= 2 && IsJisByte(p[1])) {
        // Eight JIS bytes at a time while there are: four pairs without a test per byte.
        for (; e - p >= 8 && AllJisBytes(Load8(p)); p += 8, out += 8) {
          for (int k = 0; k < 8; k += 2) {
            out[k] = kPairs.row[p[k]];
            out[k + 1] = kPairs.cell[p[k] & 1][p[k + 1]];
          }
        }
        if (e - p < 2 || !IsJisByte(p[0]) || !IsJisByte(p[1])) continue;
        do {
          out[0] = kPairs.row[p[0]];
          out[1] = kPairs.cell[p[0] & 1][p[1]];
          out += 2;
          p += 2;
        } while (e - p >= 2 && IsJisByte(p[0]) && IsJisByte(p[1]));
        continue;
      }
      // The cell is any byte, or the NUL that ends the line when the pair starts at the last byte.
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
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  while (p < e) {
    // Eight bytes of 0xA1..0xFE are four ordinary pairs (no SS2 among them).
    for (uint64_t w; e - p >= 8 && ((w = Load8(p)) & kHighs) == kHighs && AllJisBytes(w & ~kHighs);
         p += 8, out += 8) {
      for (int k = 0; k < 8; k += 2) {
        const unsigned char row = p[k] & 0x7F;
        out[k] = kPairs.row[row];
        out[k + 1] = kPairs.cell[row & 1][p[k + 1] & 0x7F];
      }
    }
    if (p == e) break;
    const unsigned char lead = *p;
    if (lead < 0x80) {
      *out++ = lead;
      ++p;
      continue;
    }
    if (e - p < 2) break; // a lead byte left open at the end is dropped
    const unsigned char b = p[1];
    p += 2;
    if (b < 0x80) {
      out[0] = lead;
      out[1] = b;
      out += 2;
    } else if (lead == 0x8E) {
      *out++ = b; // half-width katakana: the same one-byte code in Shift_JIS
    } else {
      // 0x8F (single shift 3) is not special: it pairs with the next byte like any lead byte.
      const unsigned char row = lead & 0x7F;
      out[0] = kPairs.row[row];
      out[1] = kPairs.cell[row & 1][b & 0x7F];
      out += 2;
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
