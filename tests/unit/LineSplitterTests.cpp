// The splitting rule (LF, CR LF, lone CR) and MakeLineRecord: terminate in place, strip the CR,
// keep an inner NUL as 〓 with the rest of the line, detect and convert each line on its own.
#include <gtest/gtest.h>
#include <cstring>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/text/Encoding.h"
#include "core/document/LineSplitter.h"

namespace {

// Splits a copy of `bytes` the way the loader does and returns the stored lines.
std::vector<std::string> LoadLines(const std::string& bytes, int encoding = ENCODING_DETECT) {
  std::vector<char> buffer(bytes.begin(), bytes.end());
  buffer.push_back('\x55'); // the spare byte: must be overwritten with the last line's NUL
  std::vector<std::string> lines;
  SplitBuffer(buffer.data(), bytes.size(), [&](char* begin, char* end) {
    LineRecord* record = MakeLineRecord(begin, end, encoding);
    EXPECT_NE(record, nullptr);
    if (!record) return;
    EXPECT_NE(record->text, nullptr);
    lines.emplace_back(record->text);
    FreeLineRecord(record);
  });
  return lines;
}

using Lines = std::vector<std::string>;

struct SplitCase {
  std::string input;
  Lines lines;
};

TEST(LineSplitterTest, SplittingRule) {
  const SplitCase cases[] = {
      {"", {""}},
      {"A\nB", {"A", "B"}},
      {"A\n", {"A", ""}},
      {"A\r", {"A"}},
      {"A\r\n", {"A", ""}},
      {"A\rB\r\nC", {"A", "B", "C"}},
      {"A\r\rB", {"A", "", "B"}},
      {"A\r\r\n", {"A", "", ""}},
      {"\r", {""}},
      {"\n", {"", ""}},
      {"\n\r", {"", ""}},
      {"\r\r", {"", ""}},
      {"A\n\nB\r\n\r\nC", {"A", "", "B", "", "C"}},
      // A NUL is a character, 〓, and the line goes on after it; a CR after it still ends it.
      {std::string("A\0B\nC", 5), {"A\x81\xAC" "B", "C"}},
      {std::string("\0B", 2), {"\x81\xAC" "B"}},
      {std::string("\0\0\r\nx\0", 6), {"\x81\xAC\x81\xAC", "x\x81\xAC"}},
  };
  for (const SplitCase& c : cases)
    EXPECT_EQ(LoadLines(c.input), c.lines) << "input size " << c.input.size();
}

TEST(LineSplitterTest, LinesEndAsSoonAsTheirEndIsKnown) {
  // Bytes fed one at a time as the loader reads them: an LF ends its line at once, a lone CR
  // only when the byte after it arrives.
  const std::string bytes = "AB\rC\r\nD";
  LineSplitter s;
  StartSplitting(s);
  struct Step {
    bool ends;
    size_t begin, end;
  };
  const Step steps[] = {{false, 0, 0}, {false, 0, 0}, {false, 0, 0}, {true, 0, 2},
                        {false, 0, 0}, {true, 3, 5},  {false, 0, 0}};
  for (size_t i = 0; i < bytes.size(); ++i) {
    size_t b = 99, e = 99;
    const bool ended = SplitByte(s, bytes.data(), i, &b, &e);
    ASSERT_EQ(ended, steps[i].ends) << "byte " << i;
    if (ended) {
      EXPECT_EQ(b, steps[i].begin) << "byte " << i;
      EXPECT_EQ(e, steps[i].end) << "byte " << i;
    }
  }
  size_t b, e;
  FinishSplitting(s, bytes.size(), &b, &e);
  EXPECT_EQ(b, 6u);
  EXPECT_EQ(e, 7u);
}

TEST(LineSplitterTest, SkippingAheadSplitsLikeFeedingEveryByte) {
  // SplitBuffer skips over runs without CR or LF; the lines must be those of SplitByte fed one
  // byte at a time, for CR and LF at every offset around the eight-byte steps.
  std::mt19937 random(99);
  const char alphabet[] = {'\r', '\n', 'a', '\x95', '\\', '\x0D' + 1, '\x0A' - 1};
  for (int round = 0; round < 5000; ++round) {
    std::string bytes(random() % 40, 'x');
    for (char& c : bytes)
      if (random() % 3 == 0) c = alphabet[random() % sizeof alphabet];
    std::vector<std::pair<size_t, size_t>> fed, skipped;
    LineSplitter s;
    StartSplitting(s);
    size_t b, e;
    for (size_t i = 0; i < bytes.size(); ++i)
      if (SplitByte(s, bytes.data(), i, &b, &e)) fed.emplace_back(b, e);
    FinishSplitting(s, bytes.size(), &b, &e);
    fed.emplace_back(b, e);
    std::vector<char> buffer(bytes.begin(), bytes.end());
    buffer.push_back(0);
    SplitBuffer(buffer.data(), bytes.size(), [&](char* lb, char* le) {
      skipped.emplace_back(static_cast<size_t>(lb - buffer.data()),
                           static_cast<size_t>(le - buffer.data()));
    });
    ASSERT_EQ(skipped, fed) << "round " << round;
  }
}

TEST(LineSplitterTest, EveryLineIsDetectedOnItsOwn) {
  // Shift_JIS 日本, EUC-JP 日本, ISO-2022-JP 日本 left in kanji mode, then bytes that would be a
  // kanji pair only if that mode carried over.
  const std::string mixed = "\x93\xFA\x96\x7B\r\n"
                            "\xC6\xFC\xCB\xDC\r\n"
                            "\x1B$BF|K\\\r\n"
                            "F|";
  EXPECT_EQ(LoadLines(mixed),
            (Lines{"\x93\xFA\x96\x7B", "\x93\xFA\x96\x7B", "\x93\xFA\x96\x7B", "F|"}));
  // A fixed encoding applies to every line.
  EXPECT_EQ(LoadLines("\xC6\xFC\n\xA4\xAB", ENCODING_EUC_JP), (Lines{"\x93\xFA", "\x82\xA9"}));
  EXPECT_EQ(LoadLines("\xA4\xAB", ENCODING_DETECT), (Lines{"\x82\xA9"})); // か, kana alone
  EXPECT_EQ(LoadLines("\xB1\xB2", ENCODING_DETECT), (Lines{"\xB1\xB2"})); // ｱｲ
}

TEST(LineSplitterTest, MakeLineRecordTerminatesInPlaceAndSizesExactly) {
  char buffer[] = "ab\r\nxy";
  LineRecord* record = MakeLineRecord(buffer, buffer + 3, ENCODING_DETECT);
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->text, "ab");
  EXPECT_EQ(buffer[2], '\0'); // the CR of the CR LF
  EXPECT_EQ(buffer[3], '\0'); // the end position
  EXPECT_EQ(buffer[4], 'x');  // nothing after the end is touched
  FreeLineRecord(record);

  // An empty line is a one-byte zeroed block, never a null text.
  char empty[] = "\r";
  record = MakeLineRecord(empty, empty + 1, ENCODING_DETECT);
  ASSERT_NE(record, nullptr);
  ASSERT_NE(record->text, nullptr);
  EXPECT_EQ(record->text[0], '\0');
  FreeLineRecord(record);

  char single[] = "Z";
  record = MakeLineRecord(single, single + 1, ENCODING_DETECT);
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->text, "Z");
  FreeLineRecord(record);
}

// A UTF-8 line with characters beyond code page 932 grows into their gaiji notes: the record is
// converted again into the room they need, detected in the context as it was, so that the first
// line still drops its byte order mark and the next lines see the same context.
TEST(LineSplitterTest, MakeLineRecordMakesRoomForGaijiNotes) {
  char text[] = "\xEF\xBB\xBF" "\xC3\xA9\xF0\xA0\xAE\xB7\n\xC3\xA9\xE6\x97\xA5";
  char* first = text;
  char* second = std::strchr(text, '\n') + 1;
  DetectionContext context;
  StartDetection(context);
  LineRecord* a = MakeLineRecord(first, second - 1, ENCODING_DETECT, &context);
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->text, "\x81\xA6\x81\x6D\x81\x94U+00E9\x81\x6E\x81\xA6\x81\x6D\x81\x94U+20BB7\x81\x6E");
  EXPECT_EQ(context.lines, 1u);
  EXPECT_TRUE(context.utf8Document);
  LineRecord* b = MakeLineRecord(second, second + std::strlen(second), ENCODING_DETECT, &context);
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(b->text, "\x81\xA6\x81\x6D\x81\x94U+00E9\x81\x6E\x93\xFA");
  EXPECT_EQ(context.lines, 2u);
  FreeLineRecord(a);
  FreeLineRecord(b);
}

TEST(LineSplitterTest, TerminateLineStripsOneCrOnly) {
  char twoCr[] = "a\r\rX";
  EXPECT_STREQ(TerminateLine(twoCr, twoCr + 3), "a\r");
  char bare[] = "abc";
  EXPECT_STREQ(TerminateLine(bare, bare + 3), "abc");
  char none[] = "X";
  EXPECT_STREQ(TerminateLine(none, none), "");
}

} // namespace
