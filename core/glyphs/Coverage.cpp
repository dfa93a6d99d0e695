// Coverage sampling and blending for the supersampled glyph renderer.
#include "core/glyphs/Coverage.h"

const uint8_t* PixelAt(const uint8_t* bits, int x, int y, int width, int height) noexcept {
  if (bits == nullptr || x < 0 || y < 0 || x >= width || y >= height) return nullptr;
  // Widened before multiplying, so that a large bitmap's offset does not overflow int.
  return bits + (static_cast<long long>(y) * width + x) * 4;
}

int SampleCoverage(const uint8_t* bits, int s, int sx, int sy, int width, int height) noexcept {
  int count = 0;
  int sum = 0;
  for (int j = 0; j < s; ++j) {
    for (int i = 0; i < s; ++i) {
      const uint8_t* pixel = PixelAt(bits, sx + i, sy + j, width, height);
      // Samples outside count neither in the sum nor in the divisor, so a block cut by the edge is
      // scaled by what remains: 8 covered samples of 8 inside still give 256.
      if (pixel == nullptr) continue;
      ++count;
      sum += pixel[2];
    }
  }
  if (count == 0) return 0;
  // The division comes first: 256 / 4 and 256 / 16 are exact, so full coverage gives 256.
  return (256 / count) * sum;
}

void ReduceCoverage(const uint8_t* large, int s, int width, int height, Rgb fg, Rgb bg,
                    uint8_t* small) noexcept {
  // Refusing s < 1 also keeps the division below from dividing by zero.
  if (large == nullptr || small == nullptr || s < 1 || width < 1 || height < 1) return;
  // For s = 4 the unit is 16, so 8 covered samples of the 16 give m = 128, an even blend.
  const int unit = 256 / (s * s);
  const long long largeStride = static_cast<long long>(width) * s * 4;
  for (int row = 0; row < height; ++row) {
    const uint8_t* block = large + static_cast<long long>(row) * s * largeStride;
    uint8_t* out = small + static_cast<long long>(row) * width * 4;
    for (int column = 0; column < width; ++column, block += s * 4, out += 4) {
      int sum = 0;
      const uint8_t* line = block;
      for (int j = 0; j < s; ++j, line += largeStride) {
        for (int i = 0; i < s; ++i) sum += line[i * 4 + 2];
      }
      // This stays within BlendChannel's 0..256 only while each red byte is 0 or 1.
      const int m = unit * sum;
      out[0] = BlendChannel(bg.blue, fg.blue, m);
      out[1] = BlendChannel(bg.green, fg.green, m);
      out[2] = BlendChannel(bg.red, fg.red, m);
      out[3] = 0;
    }
  }
}
