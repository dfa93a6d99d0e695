// The LOGFONT text of the settings file: which values are used (whole or not at all), how the
// numbers and the face are read, and what the writer puts down.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "Cp932.h"
#include "core/storage/LogFontText.h"

namespace {

const char kThirteen[] = "-15,0,0,0,400,0,0,0,128,1,2,1,1";

struct ParseCase {
  std::string text;
  bool used;
  int32_t height;  // numbers[0]
  int32_t weight;  // numbers[4]
  int32_t charSet; // numbers[8], a byte field
  std::string face;
};

TEST(LogFontTextTest, ParseTable) {
  const std::string mincho = Sjis("@ＭＳ 明朝");
  const std::string t = kThirteen;
  const ParseCase cases[] = {
      {t + ",\"" + mincho + "\"", true, -15, 400, 128, mincho},
      {t + ",Plain", true, -15, 400, 128, "Plain"}, // quotes are not needed
      // Twelve numbers: the face is read as the thirteenth number and no face follows.
      {"-15,0,0,0,400,0,0,0,128,1,2,1,\"" + mincho + "\"", false, 0, 0, 0, ""},
      {t + ",\"\"", false, 0, 0, 0, ""},      // the writer's form of an empty face
      {t + ",\"\",Face", false, 0, 0, 0, ""}, // ... even with fields after it
      {t + ",", false, 0, 0, 0, ""},          // a trailing comma gives no field
      {t, false, 0, 0, 0, ""},                // no face
      {"", false, 0, 0, 0, ""},
      {"garbage", false, 0, 0, 0, ""},
      {t + ",\"Face\",extra,more", true, -15, 400, 128, "Face"}, // later fields are ignored
      {t + ",\"a,b\"", true, -15, 400, 128, "a,b"},              // a comma inside quotes
      {t + ",\"say \"\"hi\"\"\"", true, -15, 400, 128, "say \"hi\""},
      {t + ",\"open", true, -15, 400, 128, "open"}, // an unclosed quote runs to the end
      // Numbers as atoi reads them: blanks, a sign, digits up to another byte; none give 0.
      {" +12x,0,0,0, 700 ,0,0,0,128,1,2,1,1,F", true, 12, 700, 128, "F"},
      {",,,,,,,,,,,,,F", true, 0, 0, 0, "F"},
      {"-,0,0,0,abc,0,0,0,-1,1,2,1,1,F", true, 0, 0, 255, "F"},
      // The byte fields keep their low 8 bits; the others wrap at 32 bits.
      {"-15,0,0,0,400,0,0,0,384,1,2,1,1,F", true, -15, 400, 128, "F"},
      {"-15,0,0,0,400,0,0,0,-128,1,2,1,1,F", true, -15, 400, 128, "F"},
      {"4294967297,0,0,0,-2147483648,0,0,0,128,1,2,1,1,F", true, 1, INT32_MIN, 128, "F"},
      {t + ",\"" + std::string(31, 'G') + "\"", true, -15, 400, 128, std::string(31, 'G')},
      {t + ",\"" + std::string(32, 'G') + "\"", false, 0, 0, 0, ""}, // does not fit the record
      // Shift_JIS is bytes here: a trail byte 0x5C (表) is no escape.
      {t + ",\"" + Sjis("表示") + "\"", true, -15, 400, 128, Sjis("表示")},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    LogFontFields f;
    std::memset(&f, 0x5A, sizeof f);
    ASSERT_EQ(ParseLogFontText(c.text.c_str(), f), c.used);
    if (!c.used) {
      // Nothing of a damaged value survives.
      const LogFontFields zero{};
      EXPECT_EQ(0, std::memcmp(&f, &zero, sizeof f));
      continue;
    }
    EXPECT_EQ(f.numbers[0], c.height);
    EXPECT_EQ(f.numbers[4], c.weight);
    EXPECT_EQ(f.numbers[8], c.charSet);
    EXPECT_EQ(std::string(f.face), c.face);
    for (size_t i = c.face.size(); i < sizeof f.face; ++i) ASSERT_EQ(f.face[i], '\0') << i;
  }
  LogFontFields f;
  EXPECT_FALSE(ParseLogFontText(nullptr, f));
}

TEST(LogFontTextTest, AllThirteenNumbersLandInOrder) {
  LogFontFields f;
  ASSERT_TRUE(ParseLogFontText("1,2,3,4,5,6,7,8,9,10,11,12,13,F", f));
  for (int i = 0; i < kLogFontNumbers; ++i) EXPECT_EQ(f.numbers[i], i + 1) << i;
}

struct FormatCase {
  LogFontFields fields;
  std::string text;
};

TEST(LogFontTextTest, FormatTable) {
  const std::string mincho = Sjis("@ＭＳ 明朝");
  LogFontFields standard{{-15, 0, 0, 0, 400, 0, 0, 0, 128, 1, 2, 1, 1}, {}};
  std::memcpy(standard.face, mincho.c_str(), mincho.size() + 1);
  LogFontFields full{{-24, 3, 900, 900, 700, 1, 1, 1, 255, 3, 2, 4, 49}, {}};
  std::memset(full.face, 'x', sizeof full.face); // 32 bytes and no terminator: 31 are written
  LogFontFields quoted{{INT32_MIN, INT32_MAX, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "a\"b"};
  LogFontFields empty{};
  const FormatCase cases[] = {
      {standard, std::string("-15,0,0,0,400,0,0,0,128,1,2,1,1,\"") + mincho + "\""},
      {full, "-24,3,900,900,700,1,1,1,255,3,2,4,49,\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\""},
      // The face is written unchanged: a quote inside it is not doubled.
      {quoted, "-2147483648,2147483647,0,0,0,0,0,0,0,0,0,0,0,\"a\"b\""},
      {empty, "0,0,0,0,0,0,0,0,0,0,0,0,0,\"\""},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.text);
    char buffer[511];
    ASSERT_EQ(FormatLogFontText(c.fields, buffer, sizeof buffer), static_cast<int>(c.text.size()));
    EXPECT_EQ(std::string(buffer), c.text);
  }
  // What was written reads back as it was.
  char buffer[511];
  for (const LogFontFields* f : {&standard, &full}) {
    ASSERT_GT(FormatLogFontText(*f, buffer, sizeof buffer), 0);
    LogFontFields back;
    ASSERT_TRUE(ParseLogFontText(buffer, back)) << buffer;
    EXPECT_EQ(0, std::memcmp(back.numbers, f->numbers, sizeof back.numbers)) << buffer;
    EXPECT_EQ(0, std::strncmp(back.face, f->face, kLogFontFaceBytes - 1)) << buffer;
  }
  // Two faces do not come back: an empty one reads as damaged (the settings reader then takes
  // the default), and an undoubled quote closes the quoted text early.
  LogFontFields back;
  ASSERT_GT(FormatLogFontText(empty, buffer, sizeof buffer), 0);
  EXPECT_FALSE(ParseLogFontText(buffer, back));
  ASSERT_GT(FormatLogFontText(quoted, buffer, sizeof buffer), 0);
  ASSERT_TRUE(ParseLogFontText(buffer, back));
  EXPECT_STREQ(back.face, "ab");
}

TEST(LogFontTextTest, FormatIntoATooSmallBufferWritesNothing) {
  LogFontFields f{{-15, 0, 0, 0, 400, 0, 0, 0, 128, 1, 2, 1, 1}, "Face"};
  const size_t needed = std::strlen("-15,0,0,0,400,0,0,0,128,1,2,1,1,\"Face\"") + 1;
  char buffer[64];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(FormatLogFontText(f, buffer, needed - 1), -1);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(FormatLogFontText(f, buffer, needed), static_cast<int>(needed - 1));
  EXPECT_EQ(FormatLogFontText(f, buffer, 0), -1);
  EXPECT_EQ(FormatLogFontText(f, nullptr, 10), -1);
}

} // namespace
