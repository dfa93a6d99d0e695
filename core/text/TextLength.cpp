// The length of a text, the first of a byte in it and the comparison of two runs, sixteen bytes
// at a time where SSE2 is there.
#include "core/text/TextLength.h"

#include <cstdint>

#include "core/text/Sse2.h"

namespace {

#if SENDARA_SSE2
// The bits of the chunk's bytes equal to `wanted`'s byte or, when `nul`, to zero.
SENDARA_SSE2_TARGET inline unsigned Hits(__m128i v, __m128i wanted, bool nul) noexcept {
  __m128i eq = _mm_cmpeq_epi8(v, wanted);
  if (nul) eq = _mm_or_si128(eq, _mm_cmpeq_epi8(v, _mm_setzero_si128()));
  return static_cast<unsigned>(_mm_movemask_epi8(eq));
}

// The first byte equal to c or NUL of a NUL-terminated text. Aligned loads only: sixteen aligned
// bytes never cross a page, so the chunk holding the terminator may be read whole (past the
// text's allocation, which the address sanitizer would take for an overrun).
SENDARA_SSE2_TARGET __attribute__((no_sanitize_address)) const char* StopSse2(
    const char* text, char c) noexcept {
  const unsigned offset = static_cast<unsigned>(reinterpret_cast<uintptr_t>(text) & 15);
  const __m128i* chunk = reinterpret_cast<const __m128i*>(text - offset);
  const __m128i wanted = _mm_set1_epi8(c);
  unsigned hits = Hits(_mm_load_si128(chunk), wanted, c != '\0');
  hits &= (0xFFFFu << offset) & 0xFFFFu;
  while (!hits) hits = Hits(_mm_load_si128(++chunk), wanted, c != '\0');
  return reinterpret_cast<const char*>(chunk) + __builtin_ctz(hits);
}

SENDARA_SSE2_TARGET const char* FindByteSse2(const char* p, const char* end, char c) noexcept {
  const __m128i wanted = _mm_set1_epi8(c);
  for (; end - p >= 16; p += 16) {
    const unsigned hits = Hits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), wanted, false);
    if (hits) return p + __builtin_ctz(hits);
  }
  return FindBytePlain(p, end, c);
}

SENDARA_SSE2_TARGET inline bool Same16(const char* x, const char* y) noexcept {
  const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x));
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(u, v)) == 0xFFFF;
}

// At least sixteen bytes: whole chunks, then the last sixteen, which may overlap the chunk before.
SENDARA_SSE2_TARGET bool SameBytesSse2(const char* a, const char* b, size_t n) noexcept {
  for (size_t i = 0; n - i >= 16; i += 16)
    if (!Same16(a + i, b + i)) return false;
  return Same16(a + n - 16, b + n - 16);
}
#endif

} // namespace

size_t TextLengthPlain(const char* text) noexcept {
  const char* p = text;
  while (*p) ++p;
  return static_cast<size_t>(p - text);
}

const char* FindByteInTextPlain(const char* text, char c) noexcept {
  for (const char* p = text; *p; ++p)
    if (*p == c) return p;
  return nullptr;
}

const char* FindBytePlain(const char* begin, const char* end, char c) noexcept {
  for (const char* p = begin; p < end; ++p)
    if (*p == c) return p;
  return nullptr;
}

bool SameBytesPlain(const char* a, const char* b, size_t n) noexcept {
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

size_t TextLength(const char* text) noexcept {
#if SENDARA_SSE2
  if (HasSse2()) return static_cast<size_t>(StopSse2(text, '\0') - text);
#endif
  return TextLengthPlain(text);
}

const char* FindByteInText(const char* text, char c) noexcept {
  if (c == '\0') return nullptr;
#if SENDARA_SSE2
  if (HasSse2()) {
    const char* stop = StopSse2(text, c);
    return *stop ? stop : nullptr;
  }
#endif
  return FindByteInTextPlain(text, c);
}

const char* FindByte(const char* begin, const char* end, char c) noexcept {
  if (!begin || end <= begin) return nullptr;
#if SENDARA_SSE2
  if (end - begin >= 16 && HasSse2()) return FindByteSse2(begin, end, c);
#endif
  return FindBytePlain(begin, end, c);
}

bool SameBytes(const char* a, const char* b, size_t n) noexcept {
  if (n == 0 || a == b) return true;
#if SENDARA_SSE2
  if (n >= 16 && HasSse2()) return SameBytesSse2(a, b, n);
#endif
  return SameBytesPlain(a, b, n);
}
