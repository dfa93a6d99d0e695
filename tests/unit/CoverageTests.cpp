// Coverage sampling and blending of the supersampled glyph renderer, without the platform.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/glyphs/Coverage.h"

namespace {

// A width x height bitmap of 32-bit pixels, all zero (black, uncovered).
struct Bitmap {
  int width;
  int height;
  std::vector<uint8_t> bits;
  // The size is widened to size_t before multiplying, so the product is not computed in int.
  Bitmap(int w, int h) : width(w), height(h), bits(static_cast<size_t>(w) * h * 4, 0) {}
  // Sets byte 2 of the four to 1, the smallest non-zero level, and leaves the other three at 0.
  // There is no bounds check, so callers must keep x and y inside the bitmap.
  void Cover(int x, int y) { bits[(static_cast<size_t>(y) * width + x) * 4 + 2] = 1; }
};

TEST(PixelAt, InsideGivesTheFourBytesOutsideGivesNone) {
  Bitmap b(3, 2);
  EXPECT_EQ(PixelAt(b.bits.data(), 0, 0, 3, 2), b.bits.data());
  EXPECT_EQ(PixelAt(b.bits.data(), 2, 1, 3, 2), b.bits.data() + (1 * 3 + 2) * 4);
  // Each edge is tried on its own. In a 3 x 2 bitmap, (3, 0) would, without a column check, land
  // on the first pixel of row 1, which is still inside the buffer.
  const int outside[][2] = {{-1, 0}, {0, -1}, {3, 0}, {0, 2}, {3, 2}, {-5, -5}};
  for (const auto& xy : outside) {
    EXPECT_EQ(PixelAt(b.bits.data(), xy[0], xy[1], 3, 2), nullptr) << xy[0] << "," << xy[1];
  }
}

TEST(SampleCoverage, CountsCoveredSamplesOfTheBlock) {
  struct Case {
    int s;
    int covered; // samples of the block at (0, 0) that are covered
    // Coverage on a scale where 256 is full: covered * 256 / (s * s), so 1 of 4 samples gives 64
    // and 1 of 16 gives 16.
    int expected;
  } cases[] = {
      {2, 0, 0}, {2, 1, 64}, {2, 2, 128}, {2, 4, 256},
      {4, 0, 0}, {4, 1, 16}, {4, 8, 128}, {4, 16, 256},
  };
  for (const Case& c : cases) {
    // Twice the block each way, so the block at (s, 0) also lies wholly inside and its zero comes
    // from empty samples.
    Bitmap b(c.s * 2, c.s * 2);
    // Fills the block row by row: with s = 4, eight samples cover rows 0 and 1.
    for (int i = 0; i < c.covered; ++i) b.Cover(i % c.s, i / c.s);
    EXPECT_EQ(SampleCoverage(b.bits.data(), c.s, 0, 0, b.width, b.height), c.expected)
        << "s=" << c.s << " covered=" << c.covered;
    // The neighbouring block is untouched.
    EXPECT_EQ(SampleCoverage(b.bits.data(), c.s, c.s, 0, b.width, b.height), 0);
  }
}

TEST(SampleCoverage, BlocksReachingOutsideCountOnlyInsideSamples) {
  Bitmap b(3, 3);
  b.Cover(2, 2);
  // Only (2, 2) of the block at (2, 2) is inside: one sample, fully covered.
  EXPECT_EQ(SampleCoverage(b.bits.data(), 2, 2, 2, 3, 3), 256);
  // (1, 2) and (2, 2) inside, one covered.
  EXPECT_EQ(SampleCoverage(b.bits.data(), 2, 1, 2, 3, 3), 128);
  // With no sample inside there is nothing to divide by, and the result must be 0.
  EXPECT_EQ(SampleCoverage(b.bits.data(), 2, 10, 10, 3, 3), 0);
}

TEST(BlendChannel, HalfCoverageOfBlackOnWhiteGives127) {
  // The weighted sum 255 * 128 / 256 is 127.5 and loses its fraction. Truncating only the change
  // from the background would give 128.
  EXPECT_EQ(BlendChannel(255, 0, 128), 127);
  EXPECT_EQ(BlendChannel(255, 0, 256), 0);
  EXPECT_EQ(BlendChannel(17, 200, 256), 200);
  EXPECT_EQ(BlendChannel(17, 200, 0), 17);
}

TEST(ReduceCoverage, TwoCoveredSamplesOfBlackOnWhiteGive127) {
  Bitmap large(4, 2); // two blocks at s = 2
  // The left block gets two of four samples, so 128 and a grey of 127; the right one gets all
  // four, so 256 and pure black.
  large.Cover(0, 0);
  large.Cover(1, 1);
  large.Cover(2, 0);
  large.Cover(3, 0);
  large.Cover(2, 1);
  large.Cover(3, 1);
  // The 0xEE filler makes any byte left unwritten show up, the fourth of each pixel included.
  std::vector<uint8_t> small(2 * 1 * 4, 0xEE);
  ReduceCoverage(large.bits.data(), 2, 2, 1, Rgb{0, 0, 0}, Rgb{255, 255, 255}, small.data());
  const uint8_t expected[] = {127, 127, 127, 0, 0, 0, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(small[i], expected[i]) << "byte " << i;
}

TEST(ReduceCoverage, FullBlocksGiveExactlyTheTextColourEmptyOnesTheBackground) {
  // All six channel values differ, so swapped channels or colours cannot pass.
  const Rgb fg{0x12, 0x34, 0x56};
  const Rgb bg{0xF0, 0xE0, 0xD0};
  Bitmap large(8, 4); // two blocks at s = 4
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) large.Cover(x, y);
  std::vector<uint8_t> small(2 * 4, 0xEE);
  ReduceCoverage(large.bits.data(), 4, 2, 1, fg, bg, small.data());
  EXPECT_EQ(small[0], fg.blue);
  EXPECT_EQ(small[1], fg.green);
  EXPECT_EQ(small[2], fg.red);
  EXPECT_EQ(small[4], bg.blue);
  EXPECT_EQ(small[5], bg.green);
  EXPECT_EQ(small[6], bg.red);
  EXPECT_EQ(small[3], 0);
  EXPECT_EQ(small[7], 0);
}

// The one-pass reduction must give the pixels of SampleCoverage and BlendChannel applied pixel
// by pixel, for every level and odd content.
TEST(ReduceCoverage, EqualsPerPixelSamplingOnRandomBitmaps) {
  // The fixed seed repeats the same bitmaps on every run, so a failure can be reproduced.
  std::mt19937 random(7);
  for (int s : {2, 4}) {
    for (int trial = 0; trial < 20; ++trial) {
      const int width = 2 * (1 + static_cast<int>(random() % 12));
      const int height = 2 * (1 + static_cast<int>(random() % 12));
      Bitmap large(width * s, height * s);
      // All four bytes of a pixel are random here, so the two paths must also agree on which bytes
      // they ignore.
      for (size_t i = 0; i < large.bits.size(); ++i)
        large.bits[i] = static_cast<uint8_t>(random() % 2);
      const Rgb fg{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                   static_cast<uint8_t>(random())};
      const Rgb bg{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                   static_cast<uint8_t>(random())};
      std::vector<uint8_t> fast(static_cast<size_t>(width) * height * 4, 0xEE);
      ReduceCoverage(large.bits.data(), s, width, height, fg, bg, fast.data());
      for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
          // The bitmap is exactly s times the output, so no block reaches outside and the divisor
          // stays s * s.
          const int m =
              SampleCoverage(large.bits.data(), s, col * s, row * s, large.width, large.height);
          const uint8_t* px = &fast[(static_cast<size_t>(row) * width + col) * 4];
          ASSERT_EQ(px[0], BlendChannel(bg.blue, fg.blue, m)) << s << " " << col << "," << row;
          ASSERT_EQ(px[1], BlendChannel(bg.green, fg.green, m));
          ASSERT_EQ(px[2], BlendChannel(bg.red, fg.red, m));
          ASSERT_EQ(px[3], 0);
        }
      }
    }
  }
}

} // namespace
