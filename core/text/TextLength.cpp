// The length of a text, sixteen bytes at a time where SSE2 is there.
#include "core/text/TextLength.h"

#include <cstdint>

#include "core/text/Sse2.h"

namespace {

#if SENDARA_SSE2
// Aligned loads only: sixteen aligned bytes never cross a page, so the chunk holding the
// terminator may be read whole (past the text's allocation, which the address sanitizer would
// take for an overrun).
SENDARA_SSE2_TARGET __attribute__((no_sanitize_address)) size_t TextLengthSse2(
    const char* text) noexcept {
  const unsigned offset = static_cast<unsigned>(reinterpret_cast<uintptr_t>(text) & 15);
  const __m128i* chunk = reinterpret_cast<const __m128i*>(text - offset);
  const __m128i zero = _mm_setzero_si128();
  unsigned ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_load_si128(chunk), zero)));
  ends &= (0xFFFFu << offset) & 0xFFFFu;
  while (!ends) ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_load_si128(++chunk), zero)));
  return static_cast<size_t>(reinterpret_cast<const char*>(chunk) + __builtin_ctz(ends) - text);
}
#endif

} // namespace

size_t TextLengthPlain(const char* text) noexcept {
  const char* p = text;
  while (*p) ++p;
  return static_cast<size_t>(p - text);
}

size_t TextLength(const char* text) noexcept {
#if SENDARA_SSE2
  if (HasSse2()) return TextLengthSse2(text);
#endif
  return TextLengthPlain(text);
}
