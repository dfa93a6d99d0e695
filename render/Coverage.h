// The arithmetic of supersampled glyphs, kept free of the platform so that it is tested natively.
#pragma once
#include <cstdint>

const uint8_t* PixelAt(const uint8_t* bits, int x, int y, int width, int height) noexcept;
int SampleCoverage(const uint8_t* bits, int s, int sx, int sy, int width, int height) noexcept;
// Blends one channel: m in 0..256 is the text's share.
inline uint8_t BlendChannel(uint8_t bg, uint8_t fg, int m) noexcept {
  return m > 0 ? static_cast<uint8_t>((bg * (256 - m) + fg * m) >> 8) : bg;
}
