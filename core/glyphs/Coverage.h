// The arithmetic of supersampled glyphs, kept free of the platform so that it is tested natively.
// Bitmaps here are 32 bits per pixel, blue, green, red and a spare byte, rows in memory order.
#pragma once
#include <cstdint>

// The pixel's four bytes, or null when (x, y) lies outside the width x height bitmap.
const uint8_t* PixelAt(const uint8_t* bits, int x, int y, int width, int height) noexcept;
// The text's share (0..256) of the s x s block at (sx, sy): the red bytes of the samples inside
// the bitmap added up and scaled by 256 / their count. Text is drawn as RGB(1, 0, 0) on black,
// so a fully covered block gives 256.
int SampleCoverage(const uint8_t* bits, int s, int sx, int sy, int width, int height) noexcept;
// Blends one channel: m in 0..256 is the text's share.
inline uint8_t BlendChannel(uint8_t bg, uint8_t fg, int m) noexcept {
  return m > 0 ? static_cast<uint8_t>((bg * (256 - m) + fg * m) >> 8) : bg;
}

// A colour as the three channels of a 32-bit pixel.
struct Rgb {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

// Reduces a large (s*width) x (s*height) coverage bitmap into a width x height one, blending
// foreground over background by each block's coverage. Gives exactly the pixels of
// SampleCoverage + BlendChannel per pixel, with the spare byte 0, but in one pass without
// bounds checks (every block of the large bitmap lies inside it).
void ReduceCoverage(const uint8_t* large, int s, int width, int height, Rgb fg, Rgb bg,
                    uint8_t* small) noexcept;
