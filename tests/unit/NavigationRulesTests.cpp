// What the go-to-line field's text means as a number, and how wheel deltas add up to notches.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "core/rules/NavigationRules.h"

namespace {

// Runs both rules over tables of literal inputs, with no window or document. Parsing takes the
// leading number and ignores what follows it, and the wheel cases feed deltas one by one through a
// remainder that the caller keeps.
TEST(ParseLineNumber, CasesTable) {
  const struct {
    const char* text;
    // 0 also stands for text with no number, so a caller can't tell "abc" from "0"; values beyond
    // int clamp to its limits.
    int expected;
  } cases[] = {
      {"12", 12},
      {"0", 0},
      {"-3", -3},
      {"+5", 5},
      {"  \t 42", 42},
      {"7abc", 7},
      {"7 8", 7},
      {"", 0},
      {"abc", 0},
      {"-", 0},
      {"- 3", 0},
      {"007", 7},
      {"1,234", 1},
      {"2147483647", INT_MAX},
      {"99999999999999999999", INT_MAX},
      {"-2147483648", INT_MIN},
      {"-99999999999999999999", INT_MIN},
      {"\x82\x50", 0}, // full-width 1
  };
  for (const auto& c : cases) EXPECT_EQ(ParseLineNumber(c.text), c.expected) << c.text;
  EXPECT_EQ(ParseLineNumber(nullptr), 0);
}

TEST(TakeWheelNotches, DeltasAddUpAndTurningBackForgetsTheRest) {
  const struct {
    const char* name;
    std::vector<int> deltas;
    std::vector<int> notches; // after each delta
    // Keeps the sign of the turn: -32768 gives -273 notches (-32760) and leaves -8.
    int remainder;
  } cases[] = {
      {"whole notches", {-120, 120, -240}, {-1, 1, -2}, 0},
      {"halves add up", {-60, -60, -60}, {0, -1, 0}, -60},
      {"fine steps", {40, 40, 40, 40}, {0, 0, 1, 0}, 40},
      {"a notch and a half", {180, 60}, {1, 1}, 0},
      {"turning back drops what was left", {-90, 60, 60}, {0, 0, 1}, 0},
      {"large delta", {-32768}, {-273}, -8},
  };
  for (const auto& c : cases) {
    // Starts at zero for each case, then carries between its deltas: after -90, the opposite 60
    // starts afresh, so the next 60 completes a notch, where a plain sum would reach only 30.
    int remainder = 0;
    for (size_t i = 0; i < c.deltas.size(); ++i)
      EXPECT_EQ(TakeWheelNotches(remainder, c.deltas[i]), c.notches[i]) << c.name << " " << i;
    EXPECT_EQ(remainder, c.remainder) << c.name;
  }
}

} // namespace
