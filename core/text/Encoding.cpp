// Per-line encoding detection (escape sequences first, then UTF-8, then Shift_JIS and EUC-JP
// plausibility scores, a tie taking the text's context) and the converters to Shift_JIS:
// ISO-2022-JP and EUC-JP share the JIS X 0208 row/cell arithmetic of JisPairToShiftJis, UTF-8 goes
// through the generated code page 932 table. Pure byte functions: the only state is the caller's
// DetectionContext; nothing is allocated.
#include "core/text/Encoding.h"

#include "core/text/Cp932Table.h"
#include "core/text/Sse2.h"
#include "core/text/TextLength.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>

namespace {

// The bytes of a 32-bit load in memory order, lowest first.
inline uint32_t LittleEndian32(uint32_t w) noexcept {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return __builtin_bswap32(w);
#else
  return w;
#endif
}

inline uint64_t LittleEndian64(uint64_t w) noexcept {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return __builtin_bswap64(w);
#else
  return w;
#endif
}

// Two two-byte codes as the four bytes lead, trail, lead, trail in memory.
inline uint32_t BigEndianPair(unsigned first, unsigned second) noexcept {
  const uint32_t v = (first << 16) | (second & 0xFFFFu);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return v;
#else
  return __builtin_bswap32(v);
#endif
}

inline uint64_t Load8(const unsigned char* p) noexcept {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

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

#if SENDARA_SSE2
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

SENDARA_SSE2_TARGET inline uint64_t Mask16(__m128i v) noexcept {
  return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v)) & 0xFFFFu);
}

// Bytes of x (flipped to signed order) above, below the unsigned byte value v.
SENDARA_SSE2_TARGET inline __m128i Above(__m128i x, int v) noexcept {
  return _mm_cmpgt_epi8(x, _mm_set1_epi8(static_cast<char>(v - 0x80)));
}
SENDARA_SSE2_TARGET inline __m128i Below(__m128i x, int v) noexcept {
  return _mm_cmplt_epi8(x, _mm_set1_epi8(static_cast<char>(v - 0x80)));
}

struct BlockMasks {
  uint64_t sjisLead, sjisBadTrail, sjisRare, eucByte, eucSs2, eucKana, lf;
};

// Class masks of 64 bytes; bit i is byte i.
SENDARA_SSE2_TARGET BlockMasks ClassifyBlock(const unsigned char* p) noexcept {
  BlockMasks m{0, 0, 0, 0, 0, 0, 0};
  const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
  for (int k = 0; k < 4; ++k) {
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i x = _mm_xor_si128(raw, flip); // signed order of the unsigned bytes
    const int shift = 16 * k;
    // 0x81..0x9F or 0xE0..0xFF
    m.sjisLead |=
        Mask16(_mm_or_si128(_mm_and_si128(Above(x, 0x80), Below(x, 0xA0)), Above(x, 0xDF)))
        << shift;
    // below 0x40 or above 0xFC
    m.sjisBadTrail |= Mask16(_mm_or_si128(Below(x, 0x40), Above(x, 0xFC))) << shift;
    m.sjisRare |= Mask16(Above(x, 0xEA)) << shift;
    m.eucByte |= Mask16(_mm_and_si128(Above(x, 0xA0), Below(x, 0xFF))) << shift;
    m.eucSs2 |= Mask16(_mm_cmpeq_epi8(raw, _mm_set1_epi8(static_cast<char>(0x8E)))) << shift;
    m.eucKana |= Mask16(_mm_and_si128(Above(x, 0x9F), Below(x, 0xE0))) << shift;
    m.lf |= Mask16(_mm_cmpeq_epi8(raw, _mm_set1_epi8(static_cast<char>(kLf)))) << shift;
  }
  return m;
}

// The scores of [p, e) up to its first LF, which *stop gets (e when there is none): the LF is
// found in the same pass.
SENDARA_SSE2_TARGET Scores ScoreUpToLfVector(const unsigned char* p, const unsigned char* e,
                                             const unsigned char** stop) noexcept {
  *stop = e;
  if (p >= e) return {100, 100};
  PairParser sjis, euc;
  uint64_t sjisBad = 0, eucBad = 0, eucAfterSs2 = 0;
  unsigned rare = 0;
  // Zeros after the end stand for the end itself: 0x00 is no valid trail or second byte, so a
  // pair left open at the end is caught like an invalid byte. An LF ends the segment alike.
  alignas(16) unsigned char tail[64];
  for (bool last = false; p < e && !last; p += 64) {
    const unsigned char* block = p;
    if (e - p < 64) {
      std::memset(tail, 0, sizeof tail);
      std::memcpy(tail, p, static_cast<size_t>(e - p));
      block = tail;
    }
    BlockMasks m = ClassifyBlock(block);
    if (m.lf) {
      const int at = __builtin_ctzll(m.lf);
      const uint64_t before = at ? ~0ull >> (64 - at) : 0; // the bytes before the LF
      m.sjisLead &= before;
      m.sjisRare &= before;
      m.eucByte &= before;
      m.eucSs2 &= before;
      m.eucKana &= before;
      m.sjisBadTrail |= ~before; // from the LF on, the bytes count as zeros
      *stop = p + at;
      last = true;
    }

    const uint64_t lead = sjis.Starts(m.sjisLead);
    const uint64_t trail = (lead << 1) | sjis.carry;
    sjis.carry = lead >> 63;
    sjisBad |= trail & m.sjisBadTrail;
    // Rare leads are rare: the 32-bit build counts bits with a call to the runtime.
    if (const uint64_t rareLeads = lead & m.sjisRare)
      rare += static_cast<unsigned>(__builtin_popcountll(rareLeads));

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

// The scores of the text from p up to the first LF or e; *stop gets where that is.
Scores ScoreUpToLf(const char* p, const char* e, const char** stop) noexcept {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(p);
#if SENDARA_SSE2
  // Short texts are not worth a block.
  if (e - p >= 32 && HasSse2()) {
    const unsigned char* s = nullptr;
    const Scores sc = ScoreUpToLfVector(b, reinterpret_cast<const unsigned char*>(e), &s);
    *stop = reinterpret_cast<const char*>(s);
    return sc;
  }
#endif
  const char* lf = FindByte(p, e, static_cast<char>(kLf));
  *stop = lf ? lf : e;
  return ScoreSegment(b, reinterpret_cast<const unsigned char*>(*stop));
}

Scores ScoreUpToLf(const char* p, const char* e) noexcept {
  const char* stop = nullptr;
  return ScoreUpToLf(p, e, &stop);
}

// True when an ESC among the bytes at offsets 0 .. n - 3 (two more bytes of the text follow it)
// begins ESC $ B, ESC $ @ or ESC ( I.
bool HasIso2022Marker(const unsigned char* s, size_t n) noexcept {
  if (n < 3) return false;
  const unsigned char* lastEsc = s + n - 2;
  for (const unsigned char* p = s; p < lastEsc;) {
    const char* hit = FindByte(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(lastEsc),
                                static_cast<char>(kEsc));
    if (!hit) break;
    p = reinterpret_cast<const unsigned char*>(hit);
    if (IsEscape(p, '$', 'B') || IsEscape(p, '$', '@') || IsEscape(p, '(', 'I')) return true;
    ++p;
  }
  return false;
}

// The scores of the first LF-delimited segment whose two scores differ, or of the last segment
// when all of them tie.
Scores DecidingScores(const char* text, size_t n) noexcept {
  const char* end = text + n;
  for (const char* segment = text;;) {
    const char* lf = nullptr;
    const Scores sc = ScoreUpToLf(segment, end, &lf);
    if (sc.sjis != sc.euc || lf == end) return sc;
    segment = lf + 1;
  }
}

} // namespace

// UTF-8 with the mapping of code page 932; Walk writes nothing when `out` is null.
namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ull;

inline bool IsContinuation(unsigned char b) noexcept { return (b & 0xC0) == 0x80; }

// Length of the well-formed sequence at p (1 for ASCII), or 0 when it is ill-formed.
inline size_t SequenceLength(const unsigned char* p, const unsigned char* e) noexcept {
  const unsigned char b = p[0];
  if (b < 0x80) return 1;
  const size_t left = static_cast<size_t>(e - p);
  if (b >= 0xC2 && b <= 0xDF) return left >= 2 && IsContinuation(p[1]) ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    if (left < 3 || !IsContinuation(p[2])) return 0;
    // No overlong forms (E0 needs A0..BF) and no surrogates (ED needs 80..9F).
    const unsigned char lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
    return p[1] >= lo && p[1] <= hi ? 3 : 0;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    if (left < 4 || !IsContinuation(p[2]) || !IsContinuation(p[3])) return 0;
    const unsigned char lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
    return p[1] >= lo && p[1] <= hi ? 4 : 0;
  }
  return 0;
}

// The bytes of an ill-formed sequence at p that belong together: a lead byte and as many of its
// continuation bytes as were right, at least 1.
size_t IllFormedLength(const unsigned char* p, const unsigned char* e) noexcept {
  const unsigned char b = p[0];
  size_t need = b >= 0xC2 && b <= 0xDF   ? 2
                : b >= 0xE0 && b <= 0xEF ? 3
                : b >= 0xF0 && b <= 0xF4 ? 4
                                         : 1;
  size_t k = 1;
  while (k < need && p + k < e && IsContinuation(p[k])) {
    if (k == 1) {
      const unsigned char c = p[1];
      if ((b == 0xE0 && c < 0xA0) || (b == 0xED && c > 0x9F) || (b == 0xF0 && c < 0x90) ||
          (b == 0xF4 && c > 0x8F))
        break;
    }
    ++k;
  }
  return k;
}

inline unsigned char* PutCode(unsigned char* out, unsigned code) noexcept {
  if (code == 0) {
    out[0] = kGetaMark[0];
    out[1] = kGetaMark[1];
    return out + 2;
  }
  if (code < 0x100) {
    out[0] = static_cast<unsigned char>(code);
    return out + 1;
  }
  out[0] = static_cast<unsigned char>(code >> 8);
  out[1] = static_cast<unsigned char>(code);
  return out + 2;
}

inline unsigned Cp932Code(unsigned cp) noexcept {
  return kCp932Codes[kCp932Block[cp >> 6]][cp & 0x3F];
}

// The bytes of ※［＃U+XXXX］ with four to six hex digits.
inline size_t NoteLength(char32_t cp) noexcept {
  return cp > 0xFFFFF ? 16 : cp > 0xFFFF ? 15 : 14;
}

unsigned char* PutNote(unsigned char* out, char32_t cp) noexcept {
  static constexpr unsigned char kOpen[] = {0x81, 0xA6, 0x81, 0x6D, 0x81, 0x94, 'U', '+'}; // ※［＃U+
  std::memcpy(out, kOpen, sizeof(kOpen));
  out += sizeof(kOpen);
  const int digits = cp > 0xFFFFF ? 6 : cp > 0xFFFF ? 5 : 4;
  for (int i = digits - 1; i >= 0; --i) *out++ = "0123456789ABCDEF"[(cp >> (4 * i)) & 0xF];
  out[0] = 0x81; // ］
  out[1] = 0x6E;
  return out + 2;
}

// The code of the three-byte character whose bytes are the low three of w, first byte lowest,
// once they match 1110xxxx 10xxxxxx 10xxxxxx: the lead's four bits and the first continuation's
// six pick the block, whose index sends overlong forms and surrogates to a block of zeros.
inline unsigned Cp932OfThreeBytes(uint64_t w) noexcept {
  return kCp932Codes[kCp932Block3[((w & 0x0Fu) << 6) | ((w >> 8) & 0x3Fu)]][(w >> 16) & 0x3Fu];
}

// Walks [p, e) as UTF-8. Strict: stops at the first ill-formed sequence and returns 0. Otherwise
// ill-formed sequences become 〓 (two bytes or more) or "?" (one byte). Returns 2 when a
// multi-byte character was seen, else 1. With `out`, writes the Shift_JIS text and a NUL.
// A character that code page 932 lacks becomes its code-point gaiji note where the note, the rest
// of the input at a byte per byte and the NUL fit before `outEnd`, else 〓 (always 〓 when
// outEnd is null). *room gets the bytes that make every note fit: n + 1 and, per such character,
// its note's length beyond its own.
template <bool kStrict, bool kWrite>
int Utf8Walk(const unsigned char* p, const unsigned char* e, unsigned char* out,
             const unsigned char* outEnd = nullptr, size_t* room = nullptr) noexcept {
  size_t notes = 0;
  const unsigned char* const start = p;
  int result = 1;
  while (p < e) {
    // ASCII runs eight bytes at a time.
    for (uint64_t w; e - p >= 8 && ((w = Load8(p)) & kHighBits) == 0; p += 8) {
      if constexpr (kWrite) {
        std::memcpy(out, &w, 8);
        out += 8;
      }
    }
    // Runs of three-byte characters (kana, kanji, full-width forms: most of Japanese text), with
    // the checks of SequenceLength folded together: the pattern of the three bytes here, and
    // overlong forms and surrogates in the table, whose block 1 of zeros they reach. Characters
    // with a one-byte code (half-width katakana and a few more) and those without a code (0, to
    // become gaiji notes) leave the run for the careful step below too, so that the output moves
    // on by two without a test of its own.
    // Two characters to a load while there are.
    for (; e - p >= 8; p += 6) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      w = LittleEndian64(w);
      if ((w & 0xC0C0F0C0C0F0ull) != 0x8080E08080E0ull) break;
      const unsigned first = Cp932OfThreeBytes(w);
      const unsigned second = Cp932OfThreeBytes(w >> 24);
      if (first < 0x100 || second < 0x100) break;
      result = 2;
      if constexpr (kWrite) {
        const uint32_t both = BigEndianPair(first, second);
        std::memcpy(out, &both, 4);
        out += 4;
      }
    }
    for (; e - p >= 4; p += 3) {
      uint32_t w;
      std::memcpy(&w, p, 4);
      w = LittleEndian32(w);
      if ((w & 0xC0C0F0u) != 0x8080E0u) break; // 1110xxxx 10xxxxxx 10xxxxxx
      const unsigned code = Cp932OfThreeBytes(w);
      if (code < 0x100) break;
      result = 2;
      if constexpr (kWrite) {
        out[0] = static_cast<unsigned char>(code >> 8);
        out[1] = static_cast<unsigned char>(code);
        out += 2;
      }
    }
    if (p == e) break;
    const size_t len = SequenceLength(p, e);
    if (len == 1) {
      if constexpr (kWrite) *out++ = *p;
      ++p;
      continue;
    }
    if (len == 0) {
      if (kStrict) return 0;
      const size_t bad = IllFormedLength(p, e);
      if constexpr (kWrite) {
        if (bad >= 2) {
          out = PutCode(out, 0);
        } else {
          *out++ = '?';
        }
      }
      p += bad;
      result = 2;
      continue;
    }
    result = 2;
    unsigned cp;
    if (len == 2)
      cp = ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
    else if (len == 3)
      cp = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    else
      cp = ((p[0] & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
    p += len;
    // Beyond the Basic Multilingual Plane code page 932 has nothing. A byte order mark inside a
    // text is no character of it, and the replacement character stands for one that was lost:
    // both stay 〓.
    const unsigned code = cp < 0x10000 ? Cp932Code(cp) : 0;
    if (code != 0 || cp == 0xFEFF || cp == 0xFFFD) {
      if constexpr (kWrite) out = PutCode(out, code);
      continue;
    }
    const size_t note = NoteLength(cp);
    notes += note - len;
    if constexpr (kWrite) {
      if (outEnd != nullptr && static_cast<size_t>(outEnd - out) >= note + (e - p) + 1) {
        out = PutNote(out, cp);
      } else {
        out = PutCode(out, 0);
      }
    }
  }
  if constexpr (kWrite) *out = 0;
  if (room != nullptr) *room = static_cast<size_t>(e - start) + 1 + notes;
  return result;
}

// The encoding among `candidates` (a bit per code) of the nearest earlier line decided without
// a tie, or 0.
int NearestDecided(const DetectionContext& c, unsigned candidates) noexcept {
  int best = 0;
  unsigned at = 0;
  for (int enc = ENCODING_SHIFT_JIS; enc <= ENCODING_UTF8; ++enc)
    if ((candidates >> enc & 1) && c.decidedAt[enc] > at) {
      at = c.decidedAt[enc];
      best = enc;
    }
  return best;
}

constexpr unsigned Bit(int encoding) { return 1u << encoding; }
constexpr unsigned kEightBit = Bit(ENCODING_SHIFT_JIS) | Bit(ENCODING_EUC_JP);
constexpr unsigned kAll = kEightBit | Bit(ENCODING_ISO2022JP) | Bit(ENCODING_UTF8);

// Drops a UTF-8 byte order mark at the start of a text's first line.
void TakeByteOrderMark(const char** begin, size_t* n, DetectionContext* c) noexcept {
  if (!c || c->lines != 0 || *n < 3) return;
  const unsigned char* b = reinterpret_cast<const unsigned char*>(*begin);
  if (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    *begin += 3;
    *n -= 3;
    c->utf8Document = true;
  }
}

// A later line that begins with a UTF-8 byte order mark and is valid UTF-8: the mark speaks for
// that line (text pasted from a UTF-8 file) whatever the context. It stays in the line (as 〓):
// only the text's first line drops it.
void NoteLineMark(const char* begin, size_t n, DetectionContext* c) noexcept {
  if (!c) return;
  const unsigned char* b = reinterpret_cast<const unsigned char*>(begin);
  c->markedLine = c->lines != 0 && n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF;
}

bool HasByteFromE0(const unsigned char* s, size_t n) noexcept {
  for (size_t i = 0; i < n; ++i)
    if (s[i] >= 0xE0) return true;
  return false;
}

// Whether the line, read as EUC-JP, holds kana and punctuation (rows 1, 4 and 5: lead bytes
// 0xA1, 0xA4, 0xA5) and ASCII alone, with at least one such character.
bool IsEucKanaLine(const unsigned char* s, size_t n) noexcept {
  bool any = false;
  for (size_t i = 0; i < n;) {
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    const unsigned char lead = s[i];
    if ((lead != 0xA1 && lead != 0xA4 && lead != 0xA5) || i + 1 >= n || s[i + 1] < 0xA1 ||
        s[i + 1] == 0xFF)
      return false;
    any = true;
    i += 2;
  }
  return any;
}

// The decision for one line. `utf8` tells whether the line is valid UTF-8 (see Utf8Validity) and
// is asked at most once, after the escape test. The context, when there is one, counts the line
// and records a decision made without a tie.
template <class Utf8>
int Decide(const char* text, size_t n, DetectionContext* c, Utf8 utf8) noexcept {
  DetectionContext none{};
  DetectionContext& ctx = c ? *c : none;
  const unsigned line = ++ctx.lines;
  auto decided = [&](int enc) {
    ctx.decidedAt[enc] = line;
    return enc;
  };
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  // The mark speaks for the whole text: a valid UTF-8 line is UTF-8 whatever else it could be.
  if ((ctx.utf8Document || ctx.markedLine) && utf8() != 0) return decided(ENCODING_UTF8);
  if (n < 2) return ENCODING_SHIFT_JIS;
  if (HasIso2022Marker(s, n)) return decided(ENCODING_ISO2022JP);
  const int validity = ctx.utf8Document ? 0 : utf8();
  if (validity == 1) {
    // ASCII only: both scores are 100. Any encoding reads it; the context picks which.
    const int nearest = NearestDecided(ctx, kAll);
    return nearest ? nearest : ENCODING_SHIFT_JIS;
  }
  if (validity == 2) {
    // Valid UTF-8 is UTF-8, except inside a text whose nearest decided line is Shift_JIS or
    // EUC-JP: a line that reads right in that encoding too takes it. Half-width katakana lines
    // are often valid UTF-8 as well (ﾃｽﾄｰ is C3 BD C4 B0, ﾃ、 is C3 81 41), but only with two-byte
    // sequences, whose leads C2..DF are half-width katakana. A line with a longer sequence (a
    // byte from E0 up) is kana or kanji in UTF-8, which often reads as Shift_JIS too: it stays
    // UTF-8, so that a UTF-8 line inside a Shift_JIS text is still read right.
    const int nearest = NearestDecided(ctx, kEightBit | Bit(ENCODING_UTF8));
    if (nearest != ENCODING_SHIFT_JIS && nearest != ENCODING_EUC_JP) return decided(ENCODING_UTF8);
    if (HasByteFromE0(s, n)) return decided(ENCODING_UTF8);
    const Scores sc = DecidingScores(text, n);
    const int fit = nearest == ENCODING_SHIFT_JIS ? sc.sjis : sc.euc;
    return fit > 0 ? nearest : decided(ENCODING_UTF8);
  }
  const Scores sc = DecidingScores(text, n);
  if (sc.sjis > sc.euc) return decided(ENCODING_SHIFT_JIS);
  if (sc.sjis < sc.euc) return decided(ENCODING_EUC_JP);
  // A tie at 0 is a line valid in neither: the context cannot tell which fault it has, and it
  // stays Shift_JIS, as a line alone. Only a line that reads right both ways takes the context.
  if (sc.sjis == 0) return ENCODING_SHIFT_JIS;
  const int nearest = NearestDecided(ctx, kEightBit);
  if (nearest) return nearest;
  // No earlier line tells (a text's first lines, or among UTF-8 or ISO-2022-JP lines). A line
  // whose EUC-JP reading is kana and punctuation alone is EUC-JP: as Shift_JIS it would be
  // half-width katakana with a stray kanji here and there.
  return IsEucKanaLine(s, n) ? ENCODING_EUC_JP : ENCODING_SHIFT_JIS;
}

int DetectEncodingSized(const char* text, size_t n, DetectionContext* c) noexcept {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  return Decide(text, n, c, [&] { return Utf8Walk<true, false>(s, s + n, nullptr); });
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

// True when all eight bytes of w lie in 0x21..0x7E. With the high bits clear, b + 0x5F reaches
// 0x80 exactly from 0x21 up and b + 0x01 exactly from 0x7F up, and neither sum carries into the
// next byte.
inline bool AllJisBytes(uint64_t w) noexcept {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  if (w & kHighBits) return false;
  return ((w + kOnes * 0x5F) & kHighBits) == kHighBits && ((w + kOnes) & kHighBits) == 0;
}

} // namespace

int DetectEncoding(const char* text, int n) noexcept {
  if (!text || n < 0) return ENCODING_SHIFT_JIS;
  return DetectEncodingSized(text, static_cast<size_t>(n), nullptr);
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

namespace {

enum JisMode {
  kAscii,    // ASCII or JIS X 0201 Roman: copied
  kKana,     // JIS X 0201 katakana: 0x21..0x5F are the Shift_JIS codes less 0x80
  kKanji,    // JIS X 0208 (and JIS X 0213 plane 1, whose first part it is): the pair arithmetic
  kGb2312,   // GB 2312, as ISO-2022-JP-2 writes characters that JIS X 0208 lacks: the table
  kUnmapped, // JIS X 0212, KS X 1001, JIS X 0213 plane 2: every pair is 〓
};

// The length of a designation that the converter switches on at p (0 for none), and its mode.
// ESC $ B, ESC $ @, ESC ( B, ESC ( J and ESC ( I, and the two-byte sets of ISO-2022-JP-2 and
// -JP-3 as ESC $ A and ESC $ ( F. Any other escape is ordinary bytes of the current mode.
size_t Designation(const unsigned char* p, const unsigned char* e, JisMode* mode) noexcept {
  if (e - p < 3 || p[0] != kEsc) return 0;
  if (p[1] == '(') {
    if (p[2] == 'B' || p[2] == 'J') return *mode = kAscii, 3;
    if (p[2] == 'I') return *mode = kKana, 3;
    return 0;
  }
  if (p[1] != '$') return 0;
  if (p[2] == 'B' || p[2] == '@') return *mode = kKanji, 3;
  if (p[2] == 'A') return *mode = kGb2312, 3;
  if (p[2] != '(' || e - p < 4) return 0;
  switch (p[3]) {
  case 'B':
  case 'O':
  case 'Q':
    return *mode = kKanji, 4;
  case 'C':
  case 'D':
  case 'P':
    return *mode = kUnmapped, 4;
  default:
    return 0;
  }
}

inline unsigned char* PutGeta(unsigned char* out) noexcept { return PutCode(out, 0); }

} // namespace

void JisToShiftJis(const char* begin, const char* end, char* output) noexcept {
  // Every designation consumes three or four bytes and writes none. A pair whose second byte is
  // outside 0x21..0x7E becomes 〓 (never a byte of the arithmetic, which can be NUL): both bytes
  // are consumed, except when the line ends or a designation follows the first one. Each such
  // lone byte is preceded or followed by a designation of its own, so the output still fits in
  // n + 1 bytes.
  JisMode mode = kAscii;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(begin);
  const unsigned char* e = reinterpret_cast<const unsigned char*>(end);
  unsigned char* out = reinterpret_cast<unsigned char*>(output);
  while (p < e) {
    // The escape test is made at every character start.
    if (*p == kEsc) {
      if (const size_t length = Designation(p, e, &mode)) {
        p += length;
        continue;
      }
    }
    const unsigned char b = *p;
    if (mode >= kKanji && IsJisByte(b)) {
      if (e - p >= 2 && IsJisByte(p[1])) {
        if (mode == kGb2312) {
          out = PutCode(out, kGb2312Cp932[b - 0x21][p[1] - 0x21]);
          p += 2;
          continue;
        }
        if (mode == kUnmapped) {
          out = PutGeta(out);
          p += 2;
          continue;
        }
        // Runs of whole pairs go through the tables; ESC is no JIS byte, so a run stops before it.
        // Eight JIS bytes at a time while there are: four pairs without a test per byte.
        for (; e - p >= 8 && AllJisBytes(Load8(p)); p += 8, out += 8) {
          for (int k = 0; k < 8; k += 2) {
            out[k] = kPairs.row[p[k]];
            out[k + 1] = kPairs.cell[p[k] & 1][p[k + 1]];
          }
        }
        while (e - p >= 2 && IsJisByte(p[0]) && IsJisByte(p[1])) {
          out[0] = kPairs.row[p[0]];
          out[1] = kPairs.cell[p[0] & 1][p[1]];
          out += 2;
          p += 2;
        }
        continue;
      }
      JisMode unused;
      const bool alone = e - p < 2 || Designation(p + 1, e, &unused) != 0;
      out = PutGeta(out);
      p += alone ? 1 : 2;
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
    // Eight bytes of 0xA1..0xFE are four ordinary pairs (no single shift among them).
    for (uint64_t w;
         e - p >= 8 && ((w = Load8(p)) & kHighBits) == kHighBits && AllJisBytes(w & ~kHighBits);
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
    } else if (lead == 0x8F) {
      // Single shift 3: a JIS X 0212 character in three bytes, which Shift_JIS cannot hold. A
      // sequence cut short after its second byte is one broken character as well.
      if (p < e && *p >= 0x80) ++p;
      out = PutGeta(out);
    } else {
      const unsigned char row = lead & 0x7F;
      out[0] = kPairs.row[row];
      out[1] = kPairs.cell[row & 1][b & 0x7F];
      out += 2;
    }
  }
  *out = 0;
}

void Utf8ToShiftJis(const char* begin, const char* end, char* output) noexcept {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(begin);
  const unsigned char* e = reinterpret_cast<const unsigned char*>(end);
  if (e < p) e = p;
  Utf8Walk<false, true>(p, e, reinterpret_cast<unsigned char*>(output));
}

unsigned Cp932OfUnicode(char32_t cp) noexcept {
  if (cp < 0x80) return cp;
  return cp < 0x10000 ? Cp932Code(cp) : 0;
}

char32_t UnicodeOfCp932(const char* p, int* length) noexcept {
  const unsigned char b = static_cast<unsigned char>(p[0]);
  const unsigned char t = static_cast<unsigned char>(p[1]);
  // Lead and trail bytes as the reader's Shift_JIS primitives step them (0x80 leads too).
  const bool lead = (b >= 0x80 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
  if (lead && ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC))) {
    *length = 2;
    return b == 0x80 ? 0 : kCp932Double[b < 0xA0 ? b - 0x81 : b - 0xC1][t - 0x40];
  }
  *length = 1;
  return b < 0x80 ? b : kCp932Single[b];
}

size_t PutCharacter(char32_t cp, char* output) noexcept {
  unsigned char* out = reinterpret_cast<unsigned char*>(output);
  if (cp == 0 || cp == 0xFEFF || cp == 0xFFFD || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return static_cast<size_t>(PutCode(out, 0) - out);
  const unsigned code = Cp932OfUnicode(cp);
  if (code != 0) return static_cast<size_t>(PutCode(out, code) - out);
  return static_cast<size_t>(PutNote(out, cp) - out);
}

int Utf8Validity(const char* begin, const char* end) noexcept {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(begin);
  const unsigned char* e = reinterpret_cast<const unsigned char*>(end);
  if (e <= p) return 1;
  return Utf8Walk<true, false>(p, e, nullptr);
}

void StartDetection(DetectionContext& context) noexcept { context = DetectionContext{}; }

int DetectEncodingInContext(const char* text, size_t n, DetectionContext& context) noexcept {
  if (!text) n = 0;
  TakeByteOrderMark(&text, &n, &context);
  NoteLineMark(text, n, &context);
  return DetectEncodingSized(text, n, &context);
}

namespace {

// A line holding NUL bytes: a NUL is a character of its own, drawn as 〓, and never ends the
// line. The line is detected whole, then its pieces between the NULs are converted one by one in
// that encoding and joined with 〓. Until the room for every 〓 is known to fit, a NUL is written
// as '?', one byte as it came, so that the pieces fit any room the line's own length fits.
int ConvertLineWithNuls(const char* begin, size_t n, int encoding, char* output, size_t capacity,
                        size_t* needed, DetectionContext* context) noexcept {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(begin);
  if (encoding <= 0) {
    NoteLineMark(begin, n, context);
    encoding = Decide(begin, n, context, [&] { return Utf8Walk<true, false>(s, s + n, nullptr); });
  } else if (context) {
    ++context->lines;
  }
  const char* const end = begin + n;
  // Writes the pieces with marks `mark` (1 or 2 bytes) into output and returns the room every
  // piece, with its gaiji notes, and 〓 take (at least each piece's own length). With the 1-byte
  // mark each piece has only the room of its own length, so that the line fits n + 1 bytes;
  // with 〓, the room left, which that total fits.
  auto write = [&](const char* mark, size_t markLength) {
    size_t at = 0, room = 1;
    for (const char* piece = begin;;) {
      const size_t left = static_cast<size_t>(end - piece);
      const char* nul = FindByte(piece, end, '\0');
      const size_t length = nul ? static_cast<size_t>(nul - piece) : left;
      size_t pieceRoom = length + 1;
      ConvertLine(piece, piece + length, encoding, output + at,
                  markLength == 1 ? length + 1 : capacity - at, &pieceRoom);
      at += TextLength(output + at);
      room += std::max(pieceRoom - 1, length);
      if (!nul) break;
      std::memcpy(output + at, mark, markLength);
      at += markLength;
      room += sizeof kGetaMark;
      piece = nul + 1;
    }
    output[at] = '\0';
    return room;
  };
  const size_t room = write("?", 1);
  if (room <= capacity) write(reinterpret_cast<const char*>(kGetaMark), sizeof kGetaMark);
  if (needed != nullptr) *needed = room;
  return encoding;
}

} // namespace

int ConvertLine(const char* begin, const char* end, int encoding, char* output, size_t capacity,
                size_t* needed, DetectionContext* context) noexcept {
  size_t n = end > begin ? static_cast<size_t>(end - begin) : 0;
  TakeByteOrderMark(&begin, &n, context);
  if (FindByte(begin, begin + n, '\0'))
    return ConvertLineWithNuls(begin, n, encoding, output, capacity, needed, context);
  const unsigned char* s = reinterpret_cast<const unsigned char*>(begin);
  unsigned char* out = reinterpret_cast<unsigned char*>(output);
  // Below n + 1 the converters would overrun; the contract forbids it, and notes then stay out.
  const unsigned char* outEnd = capacity > n ? out + capacity : nullptr;
  size_t room = n + 1;
  bool written = false;
  if (encoding <= 0) {
    NoteLineMark(begin, n, context);
    // The UTF-8 test converts as it checks: a valid UTF-8 line is then converted already, and
    // any other line fails it at its first byte that does not fit, mostly the first one from
    // 0x80 up.
    encoding = Decide(begin, n, context, [&] {
      const int validity = Utf8Walk<true, true>(s, s + n, out, outEnd, &room);
      written = validity != 0;
      return validity;
    });
  } else if (context) {
    ++context->lines;
  }
  switch (encoding) {
  case ENCODING_ISO2022JP:
    JisToShiftJis(begin, begin + n, output);
    room = n + 1;
    break;
  case ENCODING_EUC_JP:
    EucToShiftJis(begin, begin + n, output);
    room = n + 1;
    break;
  case ENCODING_UTF8:
    if (!written) Utf8Walk<false, true>(s, s + n, out, outEnd, &room);
    break;
  default:
    if (n) std::memcpy(output, begin, n);
    output[n] = 0;
    room = n + 1;
    break;
  }
  if (needed != nullptr) *needed = room;
  return encoding;
}

namespace {

// The high bytes of Japanese text in UTF-16: controls and ASCII (0x00), general punctuation
// (0x20: …, ―), CJK symbols and kana (0x30), the unified ideographs (0x4E..0x9F) and the
// full-width forms (0xFF).
bool JapaneseHighByte(unsigned char b) noexcept {
  return b == 0x00 || b == 0x20 || b == 0x30 || (b >= 0x4E && b <= 0x9F) || b == 0xFF;
}

// Whether the bytes are EUC-JP: ASCII, pairs of 0xA1..0xFE, 0x8E with a half-width katakana
// byte, 0x8F with a pair (stricter than the line score, which lets a byte 0x80..0xA0 pass alone).
bool StrictlyEucJp(const unsigned char* p, const unsigned char* e) noexcept {
  auto pairByte = [](unsigned char c) { return c >= 0xA1 && c != 0xFF; };
  while (p < e) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
    } else if (pairByte(c)) {
      if (e - p < 2 || !pairByte(p[1])) return false;
      p += 2;
    } else if (c == 0x8E) {
      if (e - p < 2 || p[1] < 0xA1 || p[1] > 0xDF) return false;
      p += 2;
    } else if (c == 0x8F) {
      if (e - p < 3 || !pairByte(p[1]) || !pairByte(p[2])) return false;
      p += 3;
    } else {
      return false;
    }
  }
  return true;
}

// Whether the n bytes read as an 8-bit encoding: as EUC-JP or UTF-8 whole, or as Shift_JIS in
// lines holding nine in ten of the bytes (a line of odd bytes, a table of codes, may be among
// them). NULs all in one half of the pairs, two or more, are UTF-16's and no 8-bit text's. A
// character cut by the sample's end does not count: the text is read to its last LF, or
// without one to any of its last four byte boundaries.
bool ReadsAsEightBit(const unsigned char* b, size_t n) noexcept {
  size_t nuls[2] = {0, 0};
  for (size_t i = 0; i < n; ++i) nuls[i & 1] += b[i] == 0;
  if ((nuls[0] == 0) != (nuls[1] == 0) && nuls[0] + nuls[1] >= 2) return false;
  const char* text = reinterpret_cast<const char*>(b);
  auto reads = [&](size_t length) {
    const char* end = text + length;
    if (Utf8Validity(text, end) != 0 || StrictlyEucJp(b, b + length)) return true;
    size_t valid = 0;
    for (const char* line = text; line < end;) {
      const char* stop = nullptr;
      if (ScoreUpToLf(line, end, &stop).sjis > 0) valid += static_cast<size_t>(stop - line);
      line = stop + 1;
    }
    return valid * 10 >= length * 9;
  };
  for (size_t i = n; i > 0; --i)
    if (b[i - 1] == kLf) return reads(i - 1);
  for (size_t cut = 0; cut < 4 && cut < n; ++cut)
    if (reads(n - cut)) return true;
  return false;
}

// UTF-16 without a mark and with few NULs, Japanese text above all: the units' high bytes, the
// odd bytes in little-endian order, the even ones in big-endian, are nearly all of the values
// Japanese text gives them, while the bytes read as no 8-bit encoding. Where both halves look so
// (kana, whose low bytes are 0x41..0xF6), the one with clearly more 0x30 is the high half.
// Aligned two-byte Shift_JIS puts its lead bytes (0x81..0x9F) in one half too, but it reads as
// Shift_JIS. 0 when it is not told.
int Utf16ByPairs(const unsigned char* b, size_t n) noexcept {
  const size_t units = n / 2;
  if (units < 8) return 0;
  size_t japanese[2] = {0, 0}, kana[2] = {0, 0}; // [0] the even bytes, [1] the odd ones
  for (size_t i = 0; i < 2 * units; ++i) {
    japanese[i & 1] += JapaneseHighByte(b[i]);
    kana[i & 1] += b[i] == 0x30;
  }
  const bool looks[2] = {japanese[0] * 10 >= units * 9, japanese[1] * 10 >= units * 9};
  int high = -1; // the half of the high bytes: 0 even (big-endian), 1 odd (little-endian)
  if (looks[0] != looks[1]) {
    high = looks[1] ? 1 : 0;
  } else if (looks[0]) {
    const size_t more = kana[0] > kana[1] ? kana[0] - kana[1] : kana[1] - kana[0];
    if (more * 10 >= units * 3) high = kana[1] > kana[0] ? 1 : 0;
  }
  if (high < 0 || ReadsAsEightBit(b, n)) return 0;
  return high == 1 ? ENCODING_UTF16LE : ENCODING_UTF16BE;
}

} // namespace

int DetectUtf16(const char* head, size_t n, size_t* markLength) noexcept {
  *markLength = 0;
  const unsigned char* b = reinterpret_cast<const unsigned char*>(head);
  if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) return *markLength = 2, ENCODING_UTF16LE;
  if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) return *markLength = 2, ENCODING_UTF16BE;
  if (n > kUtf16Sample) n = kUtf16Sample;
  const size_t units = n / 2;
  if (units == 0) return 0;
  size_t evenNuls = 0, oddNuls = 0;
  for (size_t i = 0; i < units; ++i) {
    evenNuls += b[2 * i] == 0;
    oddNuls += b[2 * i + 1] == 0;
  }
  if (oddNuls * 2 > units && evenNuls * 2 <= units) return ENCODING_UTF16LE;
  if (evenNuls * 2 > units && oddNuls * 2 <= units) return ENCODING_UTF16BE;
  return Utf16ByPairs(b, n);
}

size_t Utf16ToShiftJis(const char* in, size_t n, bool bigEndian, bool final, char* out,
                       size_t* consumed, const BeyondSink* beyond) noexcept {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(in);
  const unsigned char* const e = p + (n & ~static_cast<size_t>(1));
  unsigned char* o = reinterpret_cast<unsigned char*>(out);
  unsigned char* const start = o;
  const int hi = bigEndian ? 0 : 1, lo = bigEndian ? 1 : 0;
  // Four ASCII units at a time: their high bytes are zero and their low bytes below 0x80.
  const uint64_t asciiMask = bigEndian ? 0x80FF80FF80FF80FFull : 0xFF80FF80FF80FF80ull;
  while (p < e) {
    // (A unit 0 leaves for the steps below, which write it as 〓.)
    constexpr uint64_t kUnitOnes = 0x0001000100010001ull, kUnitHighs = 0x8000800080008000ull;
    for (uint64_t w; e - p >= 8 && ((w = LittleEndian64(Load8(p))) & asciiMask) == 0 &&
                     ((w - kUnitOnes) & ~w & kUnitHighs) == 0;
         p += 8) {
      const int shift = bigEndian ? 8 : 0;
      o[0] = static_cast<unsigned char>(w >> shift);
      o[1] = static_cast<unsigned char>(w >> (16 + shift));
      o[2] = static_cast<unsigned char>(w >> (32 + shift));
      o[3] = static_cast<unsigned char>(w >> (48 + shift));
      o += 4;
    }
    // Every unit that is no surrogate is one character: kana and kanji, mostly, with ASCII
    // among them. The table gives its code, one byte or two; a character without one (0) leaves
    // for the careful step below.
    for (; p < e; p += 2) {
      const unsigned u = (static_cast<unsigned>(p[hi]) << 8) | p[lo];
      if (u - 0xD800u < 0x800u) break;
      if (u < 0x80) {
        if (u != 0)
          *o++ = static_cast<unsigned char>(u);
        else // a NUL is a character, not an end: 〓, which fits the unit's two bytes
          o = PutCode(o, 0);
        continue;
      }
      const unsigned code = Cp932Code(u);
      if (code == 0) break;
      if (code < 0x100) {
        *o++ = static_cast<unsigned char>(code);
      } else {
        o[0] = static_cast<unsigned char>(code >> 8);
        o[1] = static_cast<unsigned char>(code);
        o += 2;
      }
    }
    if (p == e) break;
    const unsigned u = (static_cast<unsigned>(p[hi]) << 8) | p[lo];
    // Converted in place, the text cannot grow into gaiji notes here: what the code page lacks
    // is 〓, and the sink learns what it stands for.
    char32_t cp = 0; // 0: a lone surrogate
    if (u - 0xD800u >= 0x800u) {
      p += 2;
      cp = u;
    } else if (u <= 0xDBFF) {
      if (e - p < 4 && !final) break; // its low surrogate may come with the next bytes
      const unsigned next = e - p >= 4 ? (static_cast<unsigned>(p[2 + hi]) << 8) | p[2 + lo] : 0;
      if (next >= 0xDC00 && next <= 0xDFFF) { // beyond the plane
        cp = 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00);
        p += 4;
      } else {
        p += 2;
      }
    } else {
      p += 2; // a lone low surrogate
    }
    // A byte order mark inside the text and the replacement character stay 〓, as in UTF-8.
    if (beyond && cp != 0 && cp != 0xFEFF && cp != 0xFFFD)
      beyond->put(beyond->context, static_cast<size_t>(o - start), cp);
    o = PutCode(o, 0);
  }
  // A last odd byte is no character: at the end of the text it is dropped.
  if (final && p == e) p = reinterpret_cast<const unsigned char*>(in) + n;
  *consumed = static_cast<size_t>(p - reinterpret_cast<const unsigned char*>(in));
  return static_cast<size_t>(o - start);
}
