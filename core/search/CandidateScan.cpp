// The search's byte scan, sixteen bytes at a time where SSE2 is there.
#include "core/search/CandidateScan.h"

#include "core/text/Sse2.h"

namespace {

using Byte = unsigned char;

constexpr Byte kMarkupLead = 0x81; // every markup begins with it: 《, ｜, ［＃, ※［

#if SENDARA_SSE2
// Aligned loads only: sixteen aligned bytes never cross a page, so the chunk holding the
// terminator may be read whole (past the text's allocation, which the address sanitizer would
// take for an overrun). The byte after each position comes from the next chunk, which is read
// only while the text goes on past this one.
SENDARA_SSE2_TARGET __attribute__((no_sanitize_address)) const char* NextCandidateSse2(
    const CandidateKey& key, const char* p) noexcept {
  const unsigned offset = static_cast<unsigned>(reinterpret_cast<uintptr_t>(p) & 15);
  const __m128i* chunk = reinterpret_cast<const __m128i*>(p - offset);
  const __m128i zero = _mm_setzero_si128();
  const __m128i first = _mm_set1_epi8(static_cast<char>(key.first));
  const __m128i other = _mm_set1_epi8(static_cast<char>(key.firstOther));
  const __m128i second = _mm_set1_epi8(static_cast<char>(key.second));
  const __m128i markup = _mm_set1_epi8(static_cast<char>(kMarkupLead));
  const __m128i next = _mm_set1_epi8(static_cast<char>(key.next));
  const __m128i nextOther = _mm_set1_epi8(static_cast<char>(key.nextOther));
  unsigned wanted = (0xFFFFu << offset) & 0xFFFFu; // the bytes at or after p
  __m128i v = _mm_load_si128(chunk);
  for (;;) {
    const unsigned ends =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))) & wanted;
    const __m128i w = ends ? zero : _mm_load_si128(chunk + 1);
    const __m128i after = _mm_or_si128(_mm_srli_si128(v, 1), _mm_slli_si128(w, 15));
    __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(v, first), _mm_cmpeq_epi8(v, other));
    if (key.second) hits = _mm_and_si128(hits, _mm_cmpeq_epi8(after, second));
    if (key.next) {
      const __m128i then =
          key.second ? _mm_or_si128(_mm_srli_si128(v, 2), _mm_slli_si128(w, 14)) : after;
      hits = _mm_and_si128(hits, _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(then, next),
                                                           _mm_cmpeq_epi8(then, nextOther)),
                                              _mm_cmpeq_epi8(then, markup)));
    }
    const unsigned found = (static_cast<unsigned>(_mm_movemask_epi8(hits)) & wanted) | ends;
    if (found) return reinterpret_cast<const char*>(chunk) + __builtin_ctz(found);
    wanted = 0xFFFFu;
    ++chunk;
    v = w;
  }
}
#endif

} // namespace

const char* NextCandidatePlain(const CandidateKey& key, const char* p) noexcept {
  for (const Byte* b = reinterpret_cast<const Byte*>(p);; ++b) {
    if (b[0] == 0) return reinterpret_cast<const char*>(b);
    // b[1] exists: b[0] is not the terminator.
    // b[2] exists when b[1] is not the terminator.
    const Byte then = key.second ? (b[1] ? b[2] : 0) : b[1];
    if ((b[0] == key.first || b[0] == key.firstOther) && (!key.second || b[1] == key.second) &&
        (!key.next || then == key.next || then == key.nextOther || then == kMarkupLead))
      return reinterpret_cast<const char*>(b);
  }
}

const char* NextCandidate(const CandidateKey& key, const char* p) noexcept {
#if SENDARA_SSE2
  if (HasSse2()) return NextCandidateSse2(key, p);
#endif
  return NextCandidatePlain(key, p);
}
