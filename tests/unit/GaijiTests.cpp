// The code of a gaiji note, and the generated JIS X 0213 table against glibc's converter.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "core/layout/Gaiji.h"
#include "tests/unit/Cp932.h"

namespace {

std::u32string CodePoints(const GaijiChar& g) { return std::u32string(g.cp, g.cp + g.count); }

std::u32string Of(const std::string& utf8Note) {
  std::string note = Sjis(utf8Note);
  return CodePoints(GaijiOfNote(note.data(), note.data() + note.size()));
}

TEST(GaijiOfNote, NamesTheCharacterOfEachForm) {
  struct Case {
    const char* note;
    std::u32string expected;
  } cases[] = {
      {"「木＋靈」、第3水準1-86-29", U"\u6B1E"},
      {"「髟／賓」、第4水準2-93-21", U"\u9AE9"},
      {"二の字点、1-2-22", U"\u303B"},
      {"ローマ数字1、1-13-21", U"\u2160"},
      {"「てへん＋劣」、第3水準1-84-77", U"\u6318"},
      {"小書き片仮名ヒ、1-6-83", U"\u31F5"},
      {"「か」に半濁点、1-4-87", U"\u304B\u309A"},           // two code points in one cell
      {"「描写」、U+5F45、123-4", U"\u5F45"},                // a code point before the page-line
      {"「土へん＋卑」、U+57E4、291-8", U"\u57E4"},
      {"「口＋世」、U+2A6B2、40-3", U"\U0002A6B2"},          // beyond the BMP
      {"「描写」、u+5f45", U"\u5F45"},
      {"「描写」、Ｕ＋５Ｆ４５", U"\u5F45"},                 // full-width forms
      {"「木＋靈」、第３水準１－８６－２９", U"\u6B1E"},
      {"「矢」の間に「、」）」、第3水準1-86-29", U"\u6B1E"}, // 、 inside a quote is no separator
      {"「描写」、123-4", U""},                              // a description and its page-line
      {"まいらせそうろう、1-2", U""},
      {"「描写」", U""},
      {"", U""},
      {"「描写」、第3水準1-95-1", U""}, // out of range
      {"「描写」、第3水準3-1-1", U""},
      {"「描写」、1-1-1-1", U""},
      {"「描写」、U+D800", U""}, // a surrogate is no character
      {"「描写」、U+110000", U""},
      {"「描写」、U+12", U""},
      {"「描写」、U+5F45X", U""},
      {"「描写」、第3水準1-86-", U""},
      {"「描写」、第水準1-86-29", U"\u6B1E"}, // no level number: the code still reads
      {"「描写」、1-86-29、U+5F45", U"\u6B1E"}, // the first code wins
  };
  for (const auto& c : cases) EXPECT_EQ(Of(c.note), c.expected) << c.note;
}

TEST(GaijiOfNote, StopsAtTheGivenEnd) {
  std::string note = Sjis("「描写」、U+5F45");
  // Cut before the last digit: "U+5F4" has three digits, too few for a code point.
  EXPECT_EQ(GaijiOfNote(note.data(), note.data() + note.size() - 1).count, 0);
  EXPECT_EQ(CodePoints(GaijiOfNote(note.data(), note.data() + note.size())), U"\u5F45");
  EXPECT_EQ(GaijiOfNote(nullptr, nullptr).count, 0);
  EXPECT_EQ(GaijiOfNote(note.data(), note.data()).count, 0);
}

// Every cell of both planes against glibc's EUC-JISX0213 converter, an implementation written
// apart from the codec the table was generated from. Three cells are mapped differently by the two
// and each choice is a fair reading of the code: 1-1-29 the dash (U+2015 or U+2014) and 1-2-54,
// 1-2-55 the white parentheses (U+2985 U+2986 or their full-width forms U+FF5F U+FF60).
TEST(Jisx0213Char, AgreesWithGlibc) {
  iconv_t cd = iconv_open("UTF-32LE", "EUC-JISX0213");
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "glibc has no EUC-JISX0213 converter";
  int cells = 0, mismatches = 0;
  for (int plane = 1; plane <= 2; ++plane)
    for (int row = 1; row <= 94; ++row)
      for (int cell = 1; cell <= 94; ++cell) {
        std::string in;
        if (plane == 2) in += '\x8F';
        in += static_cast<char>(0xA0 + row);
        in += static_cast<char>(0xA0 + cell);
        char32_t out[4] = {};
        char* ip = &in[0];
        size_t il = in.size();
        char* op = reinterpret_cast<char*>(out);
        size_t ol = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        size_t r = iconv(cd, &ip, &il, &op, &ol);
        // Flush: glibc holds a base character back until it knows no combining mark follows.
        if (r != static_cast<size_t>(-1)) iconv(cd, nullptr, nullptr, &op, &ol);
        std::u32string expected;
        if (r != static_cast<size_t>(-1) && il == 0)
          expected.assign(out, (sizeof out - ol) / sizeof(char32_t));
        std::u32string got = CodePoints(Jisx0213Char(plane, row, cell));
        if (plane == 1 && ((row == 1 && cell == 29) || (row == 2 && (cell == 54 || cell == 55))))
          continue;
        if (!expected.empty()) ++cells;
        if (got != expected && ++mismatches <= 20)
          ADD_FAILURE() << plane << "-" << row << "-" << cell << ": table U+" << std::hex
                        << (got.empty() ? 0u : unsigned(got[0])) << ", glibc U+"
                        << (expected.empty() ? 0u : unsigned(expected[0]));
      }
  iconv_close(cd);
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(cells, 11000);
}

} // namespace
