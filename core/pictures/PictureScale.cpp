// Area-averaging scaler: in one direction a destination pixel covers the source span
// [x * sw, (x + 1) * sw) in units of 1/dw of a source pixel; its weights are the overlaps.
#include "core/pictures/PictureScale.h"

#include <algorithm>

namespace {

// The source pixels that destination index d covers, with the overlap of the first and the last.
struct Span {
  uint32_t first, last;        // source indices, inclusive
  uint32_t firstWeight, lastWeight;
  uint32_t fullWeight;         // of the pixels between: d units, a whole source pixel
};

Span SpanOf(uint32_t d, uint32_t s, uint32_t n) {
  // In units where a source pixel is n wide and a destination pixel s.
  const uint64_t from = static_cast<uint64_t>(d) * s, to = from + s;
  Span span;
  span.first = static_cast<uint32_t>(from / n);
  span.last = static_cast<uint32_t>((to - 1) / n);
  span.fullWeight = n;
  if (span.first == span.last) {
    span.firstWeight = span.lastWeight = s;
  } else {
    span.firstWeight = static_cast<uint32_t>((static_cast<uint64_t>(span.first) + 1) * n - from);
    span.lastWeight = static_cast<uint32_t>(to - static_cast<uint64_t>(span.last) * n);
  }
  return span;
}

inline uint32_t WeightAt(const Span& s, uint32_t i) {
  if (s.first == s.last) return s.firstWeight;
  if (i == s.first) return s.firstWeight;
  if (i == s.last) return s.lastWeight;
  return s.fullWeight;
}

} // namespace

void ScalePicture(const uint32_t* source, uint32_t sw, uint32_t sh, uint32_t* out, uint32_t dw,
                  uint32_t dh, uint32_t background) noexcept {
  if (!source || !out || sw == 0 || sh == 0 || dw == 0 || dh == 0) return;
  const uint32_t br = background >> 16 & 0xFF, bg = background >> 8 & 0xFF, bb = background & 0xFF;
  // Weights in x total sw, in y sh: each output pixel divides by sw * sh * 255.
  const uint64_t total = static_cast<uint64_t>(sw) * sh * 255;
  for (uint32_t y = 0; y < dh; ++y) {
    const Span sy = SpanOf(y, sh, dh);
    for (uint32_t x = 0; x < dw; ++x) {
      const Span sx = SpanOf(x, sw, dw);
      uint64_t r = 0, g = 0, b = 0;
      for (uint32_t j = sy.first; j <= sy.last; ++j) {
        const uint64_t wy = WeightAt(sy, j);
        const uint32_t* row = source + static_cast<uint64_t>(j) * sw;
        for (uint32_t i = sx.first; i <= sx.last; ++i) {
          const uint64_t w = wy * WeightAt(sx, i);
          const uint32_t p = row[i];
          const uint32_t a = p >> 24, na = 255 - a;
          r += w * ((p >> 16 & 0xFF) * a + br * na);
          g += w * ((p >> 8 & 0xFF) * a + bg * na);
          b += w * ((p & 0xFF) * a + bb * na);
        }
      }
      const uint64_t half = total / 2;
      out[static_cast<uint64_t>(y) * dw + x] = static_cast<uint32_t>((r + half) / total) << 16 |
                                               static_cast<uint32_t>((g + half) / total) << 8 |
                                               static_cast<uint32_t>((b + half) / total);
    }
  }
}

void FitPicture(uint32_t pw, uint32_t ph, uint32_t bw, uint32_t bh, uint32_t* w,
                uint32_t* h) noexcept {
  *w = *h = 0;
  if (pw == 0 || ph == 0 || bw == 0 || bh == 0) return;
  // The box's width limits when pw / ph >= bw / bh.
  if (static_cast<uint64_t>(pw) * bh >= static_cast<uint64_t>(bw) * ph) {
    *w = bw;
    *h = static_cast<uint32_t>((static_cast<uint64_t>(ph) * bw + pw / 2) / pw);
  } else {
    *h = bh;
    *w = static_cast<uint32_t>((static_cast<uint64_t>(pw) * bh + ph / 2) / ph);
  }
  *w = std::max<uint32_t>(1, std::min(*w, bw));
  *h = std::max<uint32_t>(1, std::min(*h, bh));
}
