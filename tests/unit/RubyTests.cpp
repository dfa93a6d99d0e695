// Ruby markup: the markup characters, the reach of an annotation, character classes and bases.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Cp932.h"
#include "core/layout/Ruby.h"

namespace {

TEST(RubyTest, MarkupCharacters) {
  EXPECT_TRUE(IsRubyOpen("\x81\x73"));
  EXPECT_TRUE(IsRubyClose("\x81\x74"));
  EXPECT_TRUE(IsRubyMarker("\x81\x62"));
  EXPECT_FALSE(IsRubyOpen("\x81\x74"));
  EXPECT_FALSE(IsRubyOpen("\x81")); // lead byte before the terminator
  EXPECT_FALSE(IsRubyOpen(""));
  EXPECT_FALSE(IsRubyMarker("|"));
  EXPECT_FALSE(IsRubyOpen("<"));
}

// Skipping at the first 《 of a line: the ruby text and where the annotation ends.
TEST(RubyTest, SkipAnnotation) {
  struct Case {
    const char* line; // UTF-8; the annotation starts at the first 《
    const char* ruby; // expected ruby text
    const char* rest; // what follows the returned position (the closer included)
  } cases[] = {
      {"漢字《かんじ》です", "かんじ", "》です"},
      {"本文《未完", "未完", ""},        // no closer: runs to the terminator
      {"a《b《c》d》", "b《c", "》d》"}, // a further 《 belongs to the ruby text
      {"字《》x", "", "》x"},            // empty ruby text
      {"《注》本文", "注", "》本文"},
      {"x《", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string line = Sjis(c.line);
    const std::string open = Sjis("《");
    const char* at = line.c_str() + line.find(open);
    const char* ruby = reinterpret_cast<const char*>(1);
    const char* end = SkipRubyAnnotation(at, &ruby);
    ASSERT_EQ(ruby, at + 2);
    EXPECT_EQ(std::string(ruby, end), Sjis(c.ruby));
    EXPECT_EQ(std::string(end), Sjis(c.rest));
  }
}

TEST(RubyTest, SkipElsewhereLeavesThePosition) {
  const char* ruby = "";
  const char* p = "abc";
  EXPECT_EQ(SkipRubyAnnotation(p, &ruby), p);
  EXPECT_EQ(ruby, nullptr);
  std::string close = Sjis("》x");
  ruby = "";
  EXPECT_EQ(SkipRubyAnnotation(close.c_str(), &ruby), close.c_str()); // a stray closer is text
  EXPECT_EQ(ruby, nullptr);
  const char* end = "";
  EXPECT_EQ(SkipRubyAnnotation(end, &ruby), end);
}

TEST(RubyTest, SkipStepsWholeCharacters) {
  // 0x81 0x81 0x74: the first 0x81 pairs with the second, so the 0x81 0x74 across them is no
  // closer; the one after it is.
  const char line[] = "\x81\x73\x81\x81\x74\x81\x74";
  const char* ruby;
  EXPECT_EQ(SkipRubyAnnotation(line, &ruby), line + 5);
}

TEST(RubyTest, CharacterClasses) {
  struct Case {
    unsigned char first, second;
    int cls;
  } cases[] = {
      {' ', 0, 1},      {'\t', 0, 1},    {'\r', 0, 1},
      {'a', 0, 4},      {'1', 0, 4},     {0xB1, 0, 4}, // half-width katakana
      {0x00, 0, 4},     {0x82, 0, 4},                  // a lead byte without a valid trail byte
      {0x82, 0x20, 4},  {0x82, 0xA0, 5},               // あ
      {0x81, 0x5B, 3},                                 // ー
      {0x81, 0x58, 3},                                 // 々
      {0x81, 0x62, 3},                                 // ｜
      {0x83, 0x5E, 6},                                 // タ
      {0x8A, 0xBF, 12},                                // 漢
      {0x81, 0x40, 2},                                 // ideographic space: a class of its own
      {0x82, 0x60, 12},                                // full-width A
  };
  for (const Case& c : cases)
    EXPECT_EQ(CharClass(c.first, c.second), c.cls) << int(c.first) << " " << int(c.second);
}

TEST(RubyTest, BaseOfAnnotation) {
  // The plain rule reads the run of one class before the opener; with notes read (a library
  // text) a ｜ before it marks where the base begins, across a change of class.
  struct Case {
    const char* line;   // UTF-8; the annotation is the last 《
    const char* base;   // expected base; null when there is none
    const char* marked; // with notes read, where it differs
  } cases[] = {
      {"漢字《かんじ》", "漢字", nullptr},
      {"これは漢字《かんじ》", "漢字", nullptr},
      {"東京駅前｜広場《ひろば》", "広場", nullptr},
      {"｜東京《とうきょう》", "東京", nullptr},
      {"あ｜＊＊《ほしぼし》", "＊＊", nullptr},
      {"ABC《エービーシー》", "ABC", nullptr},
      {"abc def《x》", "def", nullptr},
      {"｜東京タワー《とうきょうたわー》", "ー", "東京タワー"},
      {"人々《ひとびと》", "々", nullptr},
      {"《注》本文", nullptr, nullptr},
      {"字《》", "字", nullptr},
      {"a｜《x》", "｜", nullptr}, // the character before the opener always belongs to the base
      {"かなカナ《x》", "カナ", nullptr},
      {"x　字《じ》", "字", nullptr},   // the ideographic space is not a kanji
      {"　吾輩《わがはい》", "吾輩", nullptr}, // the paragraph indent stays out of the base
      {"　　《x》", "　　", nullptr},         // a run of ideographic spaces is a base of its own
      {"其は｜滔々《とうとう》と", "々", "滔々"},
      {"｜斯樣々々《かやう／＼》", "々々", "斯樣々々"},
      {"文｜に着《につ》", "着", "に着"},
      {"ひ｜※［＃「勹＜夕」、第3水準1-14-76］々《じゅんじゅん》", "］々", "※［＃「勹＜夕」、第3水準1-14-76］々"},
      {"｜翌日九助が親類なりとて周藏《x》", "周藏", "翌日九助が親類なりとて周藏"},
      // Twenty characters back at most; never past another annotation or opener.
      {"｜一二三四五六七八九十一二三四五六七八九十《x》", "一二三四五六七八九十一二三四五六七八九十",
       nullptr},
      {"｜一二三四五六七八九十一二三四五六七八九十あ々《x》", "々", nullptr},
      {"｜あ《い》う々《x》", "々", nullptr},
      {"｜あ《い》々《x》", "》々", nullptr}, // the plain rule's symbol run
      {"｜あ》う々《x》", "々", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string line = Sjis(c.line);
    int r = static_cast<int>(line.rfind(Sjis("《"))) + 2;
    int base = FindRubyBase(line.c_str(), r);
    if (!c.base) {
      EXPECT_EQ(base, -1);
      EXPECT_EQ(MarkedRubyBase(line.c_str(), base, r - 2), -1);
      continue;
    }
    ASSERT_GE(base, 0);
    EXPECT_EQ(line.substr(base, r - 2 - base), Sjis(c.base));
    const int marked = MarkedRubyBase(line.c_str(), base, r - 2);
    EXPECT_EQ(line.substr(marked, r - 2 - marked), Sjis(c.marked ? c.marked : c.base));
  }
}

TEST(RubyTest, BaseWalksBackwardsByTheLeadByteRule) {
  // Forwards 0x82 0x88 is one character and "A" another; backwards, the trail byte 0x88 lies
  // in the lead-byte range, so 0x88 "A" is read as one two-byte character (class other), and
  // the 0x82 left before it is a one-byte character of another class.
  const char line[] = "\x82\x88"
                      "A"
                      "\x81\x73"
                      "x";
  EXPECT_EQ(FindRubyBase(line, 5), 1);
  // Opener at the start, and an opener right after one byte.
  EXPECT_EQ(FindRubyBase("\x81\x73x", 2), -1);
  EXPECT_EQ(FindRubyBase("a\x81\x73x", 3), 0);
  EXPECT_EQ(FindRubyBase(nullptr, 5), -1);
}

} // namespace
