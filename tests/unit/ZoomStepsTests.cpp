// The zoom steps: two pixels a step within 8 and 200, the height's sign kept, the ruby at the
// text's ratio, and nothing at a limit.
#include <gtest/gtest.h>

#include "core/rules/ZoomSteps.h"

TEST(ZoomStepsTest, StepsAndLimits) {
  struct Case {
    int32_t text, ruby;
    int steps;
    int32_t shown;
    bool moved;
    int32_t newText, newRuby;
  } cases[] = {
      {-15, -15, 1, 15, true, -17, -17},   // the default fonts: the ruby as large as the text
      {-15, -15, -1, 15, true, -13, -13},
      {-28, -14, 1, 28, true, -30, -15},   // half the text stays half
      {-14, -7, 1, 14, true, -16, -8},
      {-16, -8, -1, 16, true, -14, -7},    // and back
      {20, 10, 1, 20, true, 22, 11},       // a cell height stays positive
      {-15, -7, 1, 15, true, -17, -8},     // 7 × 17 / 15 = 7.93
      {-9, -9, -1, 9, true, -8, -8},       // down to the smallest size
      {-8, -8, -1, 8, false, -8, -8},      // at it: nothing
      {-199, -100, 1, 199, true, -200, -101},
      {-200, -100, 1, 200, false, -200, -100},
      {-300, -150, -1, 300, true, -200, -100}, // a hand-edited size comes into range
      {-300, -150, 1, 300, false, -300, -150},
      {-4, -2, 1, 4, true, -8, -4},
      {0, 0, 1, 15, true, -17, -17},       // the font's default size: the measured one
      {-15, -1, -3, 15, true, -9, -1},     // the ruby never vanishes
      {-15, -15, 3, 15, true, -21, -21},
  };
  for (const Case& c : cases) {
    int32_t text = c.text, ruby = c.ruby;
    SCOPED_TRACE(std::to_string(c.text) + "/" + std::to_string(c.ruby) + " by " +
                 std::to_string(c.steps));
    EXPECT_EQ(ZoomFontHeights(text, ruby, c.steps, c.shown), c.moved);
    EXPECT_EQ(text, c.newText);
    EXPECT_EQ(ruby, c.newRuby);
  }
}
