// Shift_JIS primitives: byte classes, stepping, comparing, counting and code ranges.
#include <gtest/gtest.h>

#include <string>

#include "Cp932.h"
#include "core/text/SjisChar.h"

namespace {

TEST(SjisCharTest, LeadAndTrailBytesOverEveryByteValue) {
  for (int b = 0; b < 256; ++b) {
    bool lead = (b >= 0x80 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    bool trail = (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
    EXPECT_EQ(IsLeadByte(static_cast<unsigned char>(b)), lead) << b;
    EXPECT_EQ(IsTrailByte(static_cast<unsigned char>(b)), trail) << b;
  }
  EXPECT_TRUE(IsLeadByte(0x80));
  EXPECT_FALSE(IsLeadByte(0xA0));
  EXPECT_FALSE(IsLeadByte(0xFD));
  EXPECT_FALSE(IsTrailByte(0x7F));
  EXPECT_TRUE(IsTrailByte(0x80));
  EXPECT_TRUE(IsTrailByte(0xFC));
}

TEST(SjisCharTest, NextCharSteps) {
  struct Case {
    const char* bytes;
    int step;
  } cases[] = {
      {"\x82\xA0", 2}, // hiragana a
      {"\x82\x20", 1}, // lead byte before a space: the space is a character of its own
      {"\x82", 1},     // lone lead byte onto the terminator
      {"", 0},         // the terminator does not move
      {"a\x82\xA0", 1}, {"\x95\x5C", 2},                  // trail byte 0x5C, the backslash code
      {"\x80\x40", 2},                                    // 0x80 counts as a lead byte
      {"\xA0\x40", 1},                                    // 0xA0 does not
      {"\xFC\xFC", 2},  {"\xFD\x40", 1}, {"\x82\x7F", 1}, // 0x7F is no trail byte
  };
  for (const Case& c : cases) EXPECT_EQ(NextChar(c.bytes) - c.bytes, c.step) << c.bytes;
  const char* end = "";
  EXPECT_EQ(NextChar(NextChar(end)), end);
}

TEST(SjisCharTest, CountChars) {
  EXPECT_EQ(CountChars(""), 0);
  EXPECT_EQ(CountChars("a\x82\xA0"
                       "b"),
            3);
  EXPECT_EQ(CountChars("\x82\x20"), 2);
  EXPECT_EQ(CountChars("\x82"), 1);
  EXPECT_EQ(CountChars(Sjis("表示").c_str()), 2); // 表 is 0x95 0x5C
  EXPECT_EQ(CountChars(nullptr), 0);
}

// A lead byte before the terminator is dropped; a whole two-byte character whose trail byte looks
// like a lead byte (0x82 0x82) stays.
TEST(SjisCharTest, DropSplitCharacter) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"ab\x82", "ab"},         {"\x8C\x9F\x8D", "\x8C\x9F"},
      {"\x82\x82", "\x82\x82"}, {"\x82\x82\x82", "\x82\x82"},
      {"abc", "abc"},           {"", ""},
      {"\xB1\xB2", "\xB1\xB2"}, // half-width katakana are one byte each
  };
  for (Case& c : cases) {
    std::string buffer = c.in;
    DropSplitCharacter(&buffer[0]);
    EXPECT_EQ(std::string(buffer.c_str()), c.out) << c.in.size();
  }
}

TEST(SjisCharTest, WholeCharPrefixNeverSplitsACharacter) {
  const std::string mixed = "a" + Sjis("あい") + "b"; // 1 + 2 + 2 + 1 bytes
  struct Case {
    const char* text;
    size_t max;
    size_t length;
  } cases[] = {
      {mixed.c_str(), 0, 0},
      {mixed.c_str(), 1, 1},
      {mixed.c_str(), 2, 1}, // not inside あ
      {mixed.c_str(), 3, 3},
      {mixed.c_str(), 4, 3},
      {mixed.c_str(), 5, 5},
      {mixed.c_str(), 6, 6},
      {mixed.c_str(), 100, 6},    // shorter than the limit: all of it
      {"\x95\x5C\x95\x5C", 3, 2}, // trail byte 0x5C is no character of its own
      {"\x82\x20", 1, 1},         // a lead byte before a space stands alone
      {"", 5, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(WholeCharPrefix(c.text, c.max), c.length) << c.max;
  EXPECT_EQ(WholeCharPrefix(nullptr, 4), 0u);
}

TEST(SjisCharTest, CompareOneCharacterLiterals) {
  const std::string open = Sjis("《");
  const std::string openText = Sjis("《ruby》");
  EXPECT_EQ(CompareChars(open.c_str(), openText.c_str(), 1), 0);
  EXPECT_EQ(CompareChars(open.c_str(), "<ruby>", 1), -1); // no lead byte there
  EXPECT_EQ(CompareChars("\t", "\tx", 1), 0);
  EXPECT_NE(CompareChars("\t", " x", 1), 0);
}

TEST(SjisCharTest, CompareCases) {
  const std::string fullA = "\x82\x60", fullLowerA = "\x82\x81";
  struct Case {
    std::string a, b;
    int n;
    bool equal, equalIgnoringCase;
  } cases[] = {
      {"A", "a", 1, false, true},
      {fullA, fullLowerA, 1, false, false}, // full-width letters are always exact
      {"ab", "ab", 5, true, true},          // ends at the common terminator
      {"abc", "abd", 2, true, true},
      {"abc", "abd", 3, false, false},
      {"abc", "ABD", 2, false, true},
      {"", "x", 0, true, true}, // n = 0 compares nothing
      {"x", "y", 0, true, true},
      {"", "", 1, true, true},
      {"a", "", 1, false, false},
      {Sjis("漢字"), Sjis("漢字です"), 2, true, true},
      {Sjis("漢字"), Sjis("漢子"), 2, false, false},
      {"\x82", "\x82", 1, true, true}, // lead byte before the terminator on both sides
      {"\x82", "\x82\xA0", 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_EQ(CompareChars(c.a.c_str(), c.b.c_str(), c.n) == 0, c.equal);
    EXPECT_EQ(CompareCharsIgnoreCase(c.a.c_str(), c.b.c_str(), c.n) == 0, c.equalIgnoringCase);
  }
  // The difference of the first unequal bytes, as unsigned values.
  EXPECT_EQ(CompareChars("\x82\xA0", "\x82\xA2", 1), 0xA0 - 0xA2);
  EXPECT_EQ(CompareChars("b", "a", 1), 1);
}

TEST(SjisCharTest, ToLowerAsciiOnlyFoldsLatinCapitals) {
  for (int c = -128; c < 128; ++c) {
    char ch = static_cast<char>(c);
    char expected = (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch;
    EXPECT_EQ(ToLowerAscii(ch), expected) << c;
  }
}

TEST(SjisCharTest, CodeRanges) {
  struct Case {
    unsigned code;
    bool hiragana, symbol, katakana, digit, space;
  } cases[] = {
      {0x829F, true, false, false, false, false}, // ぁ
      {0x82F1, true, false, false, false, false}, // ん
      {0x82F2, false, false, false, false, false}, {0x829E, false, false, false, false, false},
      {0x8140, false, false, false, false, false}, // ideographic space
      {0x8141, false, true, false, false, false},  // 、
      {0x815B, false, true, false, false, false},  // ー
      {0x8158, false, true, false, false, false},  // 々
      {0x8162, false, true, false, false, false},  // ｜
      {0x81AC, false, true, false, false, false},  // 〓
      {0x81AD, false, false, false, false, false}, {0x8340, false, false, true, false, false}, // ァ
      {0x8396, false, false, true, false, false}, // ヶ
      {0x8397, false, false, false, false, false}, {0x30, false, false, false, true, false},
      {0x39, false, false, false, true, false},    {0x3A, false, false, false, false, false},
      {0x8250, false, false, false, false, false}, // full-width 1 is no digit here
      {9, false, false, false, false, true},       {13, false, false, false, false, true},
      {14, false, false, false, false, false},     {32, false, false, false, false, true},
      {8, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(IsHiraganaCode(c.code), c.hiragana);
    EXPECT_EQ(IsSymbolCode(c.code), c.symbol);
    EXPECT_EQ(IsKatakanaCode(c.code), c.katakana);
    EXPECT_EQ(IsDigitCode(c.code), c.digit);
    EXPECT_EQ(IsSpaceCode(c.code), c.space);
  }
}

} // namespace
