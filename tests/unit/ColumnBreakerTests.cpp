// Column breaking: kinsoku sets, tab stops, row advance, column counts and the recount of a
// line list.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "LayoutFixture.h"
#include "core/layout/ColumnMap.h"
#include "core/document/LineIndex.h"
#include "core/layout/ColumnBreaker.h"
#include "core/text/SjisChar.h"

namespace {

struct Column {
  std::string text; // the bytes from the item that began the column up to the next column
  int endRow;       // row position after its last item
  bool operator==(const Column& o) const { return text == o.text && endRow == o.endRow; }
};

std::ostream& operator<<(std::ostream& os, const Column& c) {
  return os << "{" << c.text.size() << " bytes, " << c.endRow << "}";
}

// The columns of a line as the column walk sees them.
std::vector<Column> Columns(const ColumnLayout& layout, const std::string& line) {
  std::vector<Column> columns{{"", 0}};
  ColumnWalk w;
  StartColumnWalk(w, layout, line.c_str());
  for (;;) {
    const char* p = w.next;
    if (!StepColumnWalk(w)) break;
    if (w.broke) columns.push_back({"", 0});
    columns.back().text.append(p, w.next);
    columns.back().endRow = w.row;
  }
  return columns;
}

// A line and its columns, in UTF-8.
struct LineCase {
  const char* line;
  std::vector<Column> columns;
};

// The line's columns as the walk and the count see them.
void ExpectColumns(const ColumnLayout& layout, const LineCase& c) {
  SCOPED_TRACE(c.line);
  std::vector<Column> expected = c.columns;
  for (Column& col : expected) col.text = Sjis(col.text);
  const std::string line = Sjis(c.line);
  EXPECT_EQ(Columns(layout, line), expected);
  EXPECT_EQ(CountColumns(layout, line.c_str()), static_cast<int>(expected.size()));
}

TEST(ColumnBreakerTest, DefaultSetsHaveTheirByteLengths) {
  EXPECT_EQ(DefaultStartSet().size(), 77u);
  EXPECT_EQ(DefaultEndSet().size(), 16u);
}

TEST(ColumnBreakerTest, KinsokuTabsAndRubyAtFiveRows) {
  const ColumnLayout layout = DefaultLayout(10, 4);
  const LineCase cases[] = {
      {"あいうえおかき", {{"あいうえお", 10}, {"かき", 4}}},
      {"あいうえお。", {{"あいうえお。", 12}}},
      {"あいうえお。」か", {{"あいうえお。」", 14}, {"か", 2}}},
      {"あいうえ「お", {{"あいうえ", 8}, {"「お", 4}}},
      {"あいう「「お", {{"あいう", 6}, {"「「お", 6}}},
      {"あいう「お", {{"あいう「お", 10}}},
      {"aあいうえお", {{"aあいうえお", 11}}},
      {"abcdefghijk", {{"abcdefghij", 10}, {"k", 1}}},
      {"a\tb", {{"a\tb", 5}}},
      {"\t\t", {{"\t\t", 8}}},
      {"あいうえ\tか", {{"あいうえ\t", 12}, {"か", 2}}},
      {"漢字《かんじ》です", {{"漢字《かんじ》です", 8}}},
      {"あいう漢字《かんじ》。", {{"あいう漢字", 10}, {"《かんじ》。", 2}}},
      {"あいう漢字。", {{"あいう漢字。", 12}}},
      {"", {{"", 0}}},
      {"《かんじ》", {{"《かんじ》", 0}}},
      {"｜", {{"｜", 0}}},
      {"ｱｲｳｴｵｶｷｸｹｺｻ", {{"ｱｲｳｴｵｶｷｸｹｺ", 10}, {"ｻ", 1}}},             // half-width katakana: one unit
      {"あいうえお）」。x", {{"あいうえお）」。", 16}, {"x", 1}}}, // any number hang
      {"あいうえ（（（お", {{"あいうえ", 8}, {"（（（お", 8}}},    // the whole opening run moves
      // A run too long for any column: each column takes one bracket until the rest fits.
      {"（（（（（（あ", {{"（", 2}, {"（", 2}, {"（（（（あ", 10}}},
      {"あいう｜漢字《かんじ》", {{"あいう｜漢字《かんじ》", 10}}}, // no column of markup alone
      {"あいうえお｜か", {{"あいうえお", 10}, {"｜か", 2}}}, // the marker gets the break test too
  };
  for (const LineCase& c : cases) ExpectColumns(layout, c);
}

// A ruby base that fits in a column and a pair of ……, ‥‥ or ―― are never split across columns:
// the column breaks before them. A base longer than a column breaks as any text.
TEST(ColumnBreakerTest, RubyBasesAndPairsStayWhole) {
  const ColumnLayout layout = DefaultLayout(10, 4);
  const LineCase cases[] = {
      {"あいうえ漢字《かんじ》", {{"あいうえ", 8}, {"漢字《かんじ》", 4}}},
      {"あいう漢字《かんじ》です", {{"あいう漢字", 10}, {"《かんじ》です", 4}}}, // fits; 《 breaks
      {"あいうえ｜漢字《かんじ》", {{"あいうえ｜", 8}, {"漢字《かんじ》", 4}}},
      {"やかん《ヤカン》", {{"やかん《ヤカン》", 6}}},
      {"漢字漢やかん《x》", {{"漢字漢", 6}, {"やかん《x》", 6}}},
      {"あいうやかん《x》", {{"あいうやか", 10}, {"ん《x》", 2}}}, // one base of 12 units
      {"とうきょうとうきょう", {{"とうきょう", 10}, {"とうきょう", 10}}}, // no ruby: no rule
      {"漢字漢きょう《x》", {{"漢字漢", 6}, {"きょう《x》", 6}}},
      // Longer than a column: broken as before.
      {"あ東京特許許可局《x》", {{"あ東京特許", 10}, {"許可局《x》", 6}}},
      {"　吾輩《わがはい》", {{"　吾輩《わがはい》", 6}}},
      {"あいうえ　吾輩《わがはい》", {{"あいうえ　", 10}, {"吾輩《わがはい》", 4}}},
      {"ABCDEFGHI《x》", {{"ABCDEFGHI《x》", 9}}},
      {"あABCDEFGHI《x》", {{"あ", 2}, {"ABCDEFGHI《x》", 9}}},
      {"《x》あいうえ漢字《y》", {{"《x》あいうえ", 8}, {"漢字《y》", 4}}},
      {"あいうえ……", {{"あいうえ", 8}, {"……", 4}}},
      {"あいう……", {{"あいう……", 10}}},
      {"あいうえ‥‥", {{"あいうえ", 8}, {"‥‥", 4}}},
      {"あいうえ――", {{"あいうえ", 8}, {"――", 4}}},
      {"あいうえ…", {{"あいうえ…", 10}}},         // a single one is no pair
      {"あいうえ…‥", {{"あいうえ…", 10}, {"‥", 2}}}, // nor are two different ones
      {"あい…………", {{"あい……", 8}, {"……", 4}}},  // pairs count from the run's start
      {"あいう………x", {{"あいう……", 10}, {"…x", 3}}},
      {"あ………", {{"あ………", 8}}},
      {"abcdef‥‥", {{"abcdef‥‥", 10}}},
      {"abcdefg――", {{"abcdefg", 7}, {"――", 4}}},
  };
  for (const LineCase& c : cases) ExpectColumns(layout, c);
  // At one row a column holds neither a pair nor more than one character.
  EXPECT_EQ(CountColumns(DefaultLayout(2, 4), Sjis("……").c_str()), 2);
}

// Single lines as JLREQ breaks them, within this program's own rules (hanging punctuation, the
// default sets). Each case holds at its height with the notes off and on, or in one of the two;
// `pad` characters あ are put before the line and into its first column.
TEST(ColumnBreakerTest, LineTableAtSeveralHeights) {
  enum Modes { kBoth, kNotesOn, kNotesOff };
  const struct Case {
    int height;
    int pad;
    Modes modes;
    const char* line;    // UTF-8
    const char* columns; // UTF-8, the columns' texts joined by |
  } cases[] = {
      // Right before these rules, and still.
      {10, 0, kBoth, "あいうえおかき", "あいうえお|かき"},
      {10, 0, kBoth, "あいうえお。」か", "あいうえお。」|か"},
      {10, 0, kBoth, "あいうえ「お", "あいうえ|「お"},
      {10, 0, kBoth, "あいうえ漢字《かんじ》", "あいうえ|漢字《かんじ》"},
      {10, 0, kBoth, "あいう漢字《かんじ》。", "あいう漢字|《かんじ》。"},
      {10, 0, kBoth, "あいうえ……", "あいうえ|……"},
      {10, 0, kBoth, "あ東京特許許可局《x》", "あ東京特許|許可局《x》"},
      // An opening bracket goes with the base, the pair or the mark that moves after it.
      {10, 0, kBoth, "あいう「明日《あす》は", "あいう|「明日《あす》は"},
      {10, 0, kBoth, "あい『（漢字《かんじ》", "あい|『（漢字《かんじ》"},
      {10, 0, kBoth, "あいう「｜明日《あす》", "あいう|「｜明日《あす》"},
      {10, 0, kBoth, "あいう「……」と", "あいう|「……」と"},
      {10, 0, kBoth, "あいう「東京特許《x》", "あいう|「東京特許《x》"},
      // where the two do not fit in a column together, the base moves alone
      {10, 0, kBoth, "あいう「東京特許許《x》", "あいう「|東京特許許《x》"},
      {10, 0, kNotesOn, "あいう「／＼", "あいう|「／＼"},
      {10, 0, kNotesOn, "あいう「［＃注記］明日《あす》", "あいう|「［＃注記］明日《あす》"},
      {6, 0, kBoth, "あ「明日《あす》", "あ|「明日《あす》"},
      {40, 18, kBoth, "「明日《あす》", "|「明日《あす》"},
      {40, 18, kBoth, "「……」", "|「……」"},
      // The repeat mark is one mark of two cells with the notes on.
      {10, 0, kNotesOn, "あいうえ／＼", "あいうえ|／＼"},
      {10, 0, kNotesOn, "あいうえ／″＼", "あいうえ|／″＼"},
      {10, 0, kNotesOn, "あいう／＼", "あいう／＼"},
      {10, 0, kNotesOff, "あいうえ／＼", "あいうえ／|＼"},
      {40, 19, kNotesOn, "／＼人生観", "|／＼人生観"},
      // A gaiji at the end of a base is part of it.
      {10, 0, kNotesOn, "あいうえ霊※［＃「木＋靈」、第3水準1-86-29］《x》",
       "あいうえ|霊※［＃「木＋靈」、第3水準1-86-29］《x》"},
      {10, 0, kNotesOn, "あいうえ※［＃「木＋靈」、第3水準1-86-29］霊《x》",
       "あいうえ|※［＃「木＋靈」、第3水準1-86-29］霊《x》"},
      // A hidden note is no bracket.
      {10, 0, kNotesOn, "あいう（［＃注記］訳者注", "あいう（［＃注記］訳|者注"},
      // No column holds nothing but markup.
      {10, 0, kBoth, "あいう漢字《かんじ》", "あいう漢字《かんじ》"},
      {10, 0, kBoth, "あいうえお《x》｜", "あいうえお《x》｜"},
      {10, 0, kNotesOn, "あいうえお《x》［＃注記］", "あいうえお《x》［＃注記］"},
      {40, 20, kBoth, "《x》", "《x》"},
  };
  for (const Case& c : cases) {
    for (bool notes : {false, true}) {
      if ((c.modes == kNotesOn && !notes) || (c.modes == kNotesOff && notes)) continue;
      LayoutParams p{c.height, 4, DefaultStartSet().c_str(), DefaultEndSet().c_str()};
      p.notes = notes;
      const ColumnLayout layout = MakeLayout(p);
      std::string pad;
      for (int i = 0; i < c.pad; ++i) pad += "あ";
      const std::string line = Sjis(pad + c.line);
      std::vector<std::string> expected;
      std::string all = pad + c.columns;
      for (size_t from = 0;;) {
        const size_t bar = all.find('|', from);
        expected.push_back(Sjis(all.substr(from, bar - from)));
        if (bar == std::string::npos) break;
        from = bar + 1;
      }
      std::vector<std::string> got{""};
      ColumnWalk w;
      LineNotes held;
      StartLineWalk(w, layout, line.c_str(), 0, held);
      for (;;) {
        const char* at = w.next;
        if (!StepColumnWalk(w)) break;
        if (w.broke) got.emplace_back();
        got.back().append(at, w.next);
      }
      EXPECT_EQ(got, expected) << c.line << " at " << c.height << (notes ? ", notes" : "");
      EXPECT_EQ(CountColumns(layout, line.c_str()), static_cast<int>(expected.size()))
          << c.line << " at " << c.height << (notes ? ", notes" : "");
    }
  }
}

// Ruby spaced as JLREQ sets it, with a text cell of 16 pixels and a ruby cell of 8: each placed
// item's row, and each annotation's [base row, rows its ruby may take]; columns apart by |.
TEST(ColumnBreakerTest, ALongerRubyGetsTheRoomItNeeds) {
  const struct {
    bool notes;
    const char* line; // UTF-8
    const char* rows;
  } cases[] = {
      {false, "漢字《かんじ》です", "0 2 [0 0-4] 4 6"},    // no longer than its base
      {false, "姉《ねえ》様《さま》", "0 [0 0-2] 2 [2 2-4]"}, // each as long as its base
      // overhangs the kana after it by half a cell, the rest spread before and after the base
      {false, "承《うけたまわ》る", "1 [0 0-5] 4"},
      // 1:2:1 over two characters; the ruby before is no kana to overhang
      {false, "吾《ワガ》国道《クニノミチ》", "0 [0 0-2] 3 6 [2 2-8]"},
      // at the foot the unit after the base lies in the next column: it overhangs the kana before
      {false, "あいう承《うけたまわ》る", "0 2 4 7 [6 5-10] | 0"},
      // two longer rubies side by side: neither overhangs the other's base; the second moves
      {false, "承《うけたまわ》承《うけたまわ》", "2 [0 0-6] | 2 [0 0-6]"},
      // る's ruby side is half taken by the first: the second may not overhang it
      {false, "う承《うけたまわ》る承《うけたまわ》", "0 3 [2 1-7] 6 | 2 [0 0-6]"},
      // a gaiji ends the base and is one of its cells
      {true, "霊※［＃「木＋靈」、第3水準1-86-29］《れいれいれい》", "1 4 [0 0-6]"},
      // the base ends where the class changes: at kana, a bracket, an ideographic space, a note
      {false, "ア漢《かんかん》", "0 3 [2 1-6]"},
      {false, "「漢《かんかん》」", "0 2 [2 1-5] 4"},
      {false, "　漢《かんかん》", "0 3 [2 2-6]"},
      {true, "あ［＃「あ」に傍点］漢《かんかん》", "0 3 [2 2-6]"},
      // Left ruby, its rows {from-to} where its target ends (a shorter one's, its target's): a
      // longer one spaces its target 1:2:1 with no overhang; two stand apart
      {true, "猫［＃「猫」の左に「ねこねこ」のルビ］だ", "1 {0-4} 4"},
      {true, "旦那［＃「旦那」の左に「だんな」のルビ］", "0 2 {0-4}"},
      {true, "猫犬［＃「猫」の左に「ねこねこ」のルビ］［＃「犬」の左に「いぬいぬ」のルビ］",
       "1 {0-4} 5 {4-8}"},
      {true, "［＃左にルビ付き］猫［＃左に「ねこねこ」のルビ付き終わり］", "1 {0-4}"},
      // on a base with its right ruby: the longer of the two sets the room
      {true, "天皇《スメラギ》［＃「天皇」の左に「オホキミ（？）」のルビ］", "1 5 {0-8} [0 0-8]"},
      {true, "承《うけたまわ》［＃「承」の左に「う」のルビ］る", "2 {0-6} [0 0-6] 6"},
      // too long to fit after the text before it: the target begins the next column
      {true, "あいうえ猫［＃「猫」の左に「ねこねこ」のルビ］", "0 2 4 6 | 1 {0-4}"},
      // the next column's right ruby begins below the rows the left ruby takes
      {true, "あ猫［＃「猫」の左に「ねこねこ」のルビ］いう漢字《かんじ》え", "0 3 {2-6} 6 8 | 6 8 | [-1 0-0] 0"},
      {true, "あ猫［＃「猫」の左に「ねこねこ」のルビ］いうえ漢《かん》か", "0 3 {2-6} 6 8 | 0 6 [6 6-8] 8"},
      // a left ruby in the column before, its right ruby pushed: the next column
      {true, "あ猫［＃「猫」の左に「ねこねこ」のルビ］いうえか漢字語《かんじご》", "0 3 {2-6} 6 8 | 0 2 | 0 2 4 [0 0-6]"},
      // in the line's last column it takes the next line's first right ruby's strip: one empty
      // column ends the line
  };
  for (const auto& c : cases) {
    LayoutParams p{10, 4, DefaultStartSet().c_str(), DefaultEndSet().c_str()};
    p.notes = c.notes;
    p.textHalf = 8;
    p.rubyHalf = 4;
    const ColumnLayout layout = MakeLayout(p);
    const std::string line = Sjis(c.line);
    std::string rows;
    ColumnWalk w;
    LineNotes held;
    StartLineWalk(w, layout, line.c_str(), 0, held);
    int columns = 1;
    while (StepColumnWalk(w)) {
      if (w.broke) {
        rows += " |";
        ++columns;
      }
      if (w.leftEnded)
        rows += " {" + std::to_string(w.leftFrom) + "-" + std::to_string(w.leftTo) + "}";
      if (w.placed) rows += " " + std::to_string(w.at);
      if (w.ruby)
        rows += " [" + std::to_string(w.baseAt) + " " + std::to_string(w.rubyFrom) + "-" +
                std::to_string(w.rubyTo) + "]";
    }
    EXPECT_EQ(rows.substr(1), c.rows) << c.line;
    EXPECT_EQ(CountColumns(layout, line.c_str()), columns + TrailingColumns(w)) << c.line;
    // A line whose last column holds a left ruby ends with its empty column; no other does.
    const std::string last = rows.substr(rows.rfind('|') == std::string::npos ? 0 : rows.rfind('|'));
    EXPECT_EQ(TrailingColumns(w), last.find('{') != std::string::npos) << c.line;
  }
}

TEST(ColumnBreakerTest, TabStops) {
  struct Case {
    int w, row, advance;
  } cases[] = {
      {4, 0, 4}, {4, 1, 3}, {4, 3, 1}, {4, 4, 4}, {4, 8, 4},  {4, 9, 3}, {1, 0, 1},
      {1, 7, 1}, {3, 5, 1}, {8, 2, 6}, {0, 5, 1}, {-3, 5, 1}, // below 1 counts as 1: no division by
                                                              // zero
  };
  for (const Case& c : cases) EXPECT_EQ(TabAdvance(c.w, c.row), c.advance) << c.w << " " << c.row;

  EXPECT_EQ(Columns(DefaultLayout(10, 1), "\t\t\t"), (std::vector<Column>{{"\t\t\t", 3}}));
  const ColumnLayout hostile = DefaultLayout(10, 0); // a hostile tab width reaching the layout
  EXPECT_EQ(AdvanceRow(hostile, "\t", 5), 6);
  EXPECT_EQ(CountColumns(hostile, "\t\t\t\t\t\t\t\t\t\t\t"), 2);
  EXPECT_EQ(hostile.params.tabWidth, 0); // the block stays as given
}

// A tab at least as wide as the column fills it wherever it starts; such widths all count as
// the column height, so what hangs after the tab stays just below the column end and no row
// overflows (INT_MAX would, as written).
TEST(ColumnBreakerTest, TabsWiderThanTheColumnFillIt) {
  struct Case {
    const char* line;
    std::vector<Column> columns;
  } cases[] = {
      {"\tab", {{"\t", 10}, {"ab", 2}}},
      {"a\tb", {{"a\t", 10}, {"b", 1}}},
      {"あ\t。」か", {{"あ\t。」", 14}, {"か", 2}}},
      {"あいうえ\t\tか", {{"あいうえ\t", 10}, {"\t", 10}, {"か", 2}}},
      {"\t「あ", {{"\t", 10}, {"「あ", 4}}},
  };
  for (int w : {10, 11, 40, 1000, INT_MAX}) {
    const ColumnLayout layout = DefaultLayout(10, w);
    for (const Case& c : cases) {
      std::vector<Column> expected = c.columns;
      for (Column& col : expected) col.text = Sjis(col.text);
      const std::string line = Sjis(c.line);
      EXPECT_EQ(Columns(layout, line), expected) << c.line << " tab width " << w;
      EXPECT_EQ(CountColumns(layout, line.c_str()), static_cast<int>(expected.size()));
    }
  }
  // A tab in the line-start set hangs after a full column instead of breaking.
  const ColumnLayout hanging = MakeLayout(LayoutParams{10, INT_MAX, "\t", nullptr});
  EXPECT_EQ(AdvanceRow(hanging, "\t", 0), 10);
  EXPECT_EQ(AdvanceRow(hanging, "\t", 10), 20);
  EXPECT_EQ(CountColumns(hanging, "\t\t\t\t"), 1);
  EXPECT_EQ(hanging.params.tabWidth, INT_MAX);
}

TEST(ColumnBreakerTest, AdvanceRowByFirstByte) {
  const ColumnLayout layout = DefaultLayout(10, 4);
  EXPECT_EQ(AdvanceRow(layout, "a", 3), 4);
  EXPECT_EQ(AdvanceRow(layout, "\x82\xA0", 3), 5);
  EXPECT_EQ(AdvanceRow(layout, "\x82\x20", 3), 5); // two units, though NextChar steps one byte
  EXPECT_EQ(AdvanceRow(layout, "\xB1", 3), 4);
  EXPECT_EQ(AdvanceRow(layout, "\t", 3), 4);
  // Lead byte with an invalid trail byte: two units for it, then the space on its own.
  EXPECT_EQ(Columns(layout, "\x82 abcdefgh"),
            (std::vector<Column>{{"\x82 abcdefg", 10}, {"h", 1}}));
}

TEST(ColumnBreakerTest, KinsokuSetMembership) {
  const std::string set = Sjis("」。a") + "\x82";
  struct Case {
    std::string p;
    bool in;
  } cases[] = {
      {Sjis("」x"), true},
      {Sjis("。"), true},
      {"a", true},
      {"ab", true},
      {"b", false},
      {Sjis("「"), false},
      {"", false},
      {"\x81", false},     // one byte 0x81 is no two-byte
                           // member
      {Sjis("あ"), false}, // a lead byte never matches the one-byte members
  };
  for (const Case& c : cases) EXPECT_EQ(InKinsokuSet(set.c_str(), c.p.c_str()), c.in) << c.p;
  EXPECT_FALSE(InKinsokuSet(nullptr, "a"));
  EXPECT_FALSE(InKinsokuSet("", "a"));
  // A set ending in a lone lead byte: the member is that byte and the terminator.
  EXPECT_FALSE(InKinsokuSet("\x82", "\x82\xA0"));
}

TEST(ColumnBreakerTest, OpeningRunReachesEnd) {
  const std::string set = Sjis("「（") + "(";
  const std::string run = Sjis("「「あ");
  EXPECT_FALSE(OpeningRunReachesEnd(set.c_str(), run.c_str(), 0, 4));  // empty column
  EXPECT_TRUE(OpeningRunReachesEnd(set.c_str(), run.c_str(), 6, 10));  // ends exactly on 10
  EXPECT_TRUE(OpeningRunReachesEnd(set.c_str(), run.c_str(), 8, 10));  // first alone reaches
  EXPECT_FALSE(OpeningRunReachesEnd(set.c_str(), run.c_str(), 5, 10)); // ends on 9
  EXPECT_TRUE(OpeningRunReachesEnd(set.c_str(), "((", 8, 10));
  EXPECT_FALSE(OpeningRunReachesEnd(set.c_str(), "x(", 9, 10));
  EXPECT_FALSE(OpeningRunReachesEnd(nullptr, run.c_str(), 9, 10));
}

// The break test as its definition reads, from the literal set walks.
bool LiteralBreak(const LayoutParams& lp, const char* p, int row) {
  int rows = lp.rowsInUnits < 2 ? 2 : lp.rowsInUnits;
  if (OpeningRunReachesEnd(lp.endSet, p, row, rows)) return true;
  return row >= rows && !InKinsokuSet(lp.startSet, p);
}

TEST(ColumnBreakerTest, BreakTestAgreesWithTheSetWalksForAnySets) {
  std::mt19937 rng(3);
  auto randomBytes = [&](int maxLength) {
    std::string s;
    for (int i = static_cast<int>(rng() % maxLength); i > 0; --i) {
      static const unsigned char pool[] = {0x81, 0x82, 0x75, 0x76, 0x73, 0x74, 0x41, 0xA4,
                                           0xFC, 0x80, 0x9F, 0xE0, 'a',  '(',  0x20, 0xFF};
      s += static_cast<char>(pool[rng() % sizeof pool]);
    }
    return s;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string start = randomBytes(12), end = randomBytes(12), line = randomBytes(16);
    LayoutParams lp{static_cast<int>(rng() % 12) - 1, 4, start.c_str(), end.c_str()};
    if (round % 7 == 0) lp.startSet = nullptr;
    const ColumnLayout layout = MakeLayout(lp);
    for (const char* p = line.c_str(); *p; p = NextChar(p))
      for (int row = 0; row <= 12; ++row)
        ASSERT_EQ(BreaksBefore(layout, p, row), LiteralBreak(lp, p, row)) << round << " " << row;
  }
}

TEST(ColumnBreakerTest, NullSetsAreEmpty) {
  const ColumnLayout bare = MakeLayout(LayoutParams{10, 4, nullptr, nullptr});
  std::string line = Sjis("あいうえお。");
  EXPECT_EQ(CountColumns(bare, line.c_str()), 2);
  line = Sjis("あいうえ「");
  EXPECT_EQ(CountColumns(bare, line.c_str()), 1);
  EXPECT_EQ(CountColumns(DefaultLayout(10), line.c_str()), 2);
}

TEST(ColumnBreakerTest, ShortColumnsNeitherHangNorBreakTheFirstCharacter) {
  for (int rows : {1, 0, -5}) {
    const ColumnLayout layout = DefaultLayout(rows);
    EXPECT_EQ(layout.params.rowsInUnits, rows);
    std::string line = Sjis("あいう");
    // used as 2 units: one full-width per column
    EXPECT_EQ(CountColumns(layout, line.c_str()), 3) << rows;
    EXPECT_EQ(CountColumns(layout, "ab"), 1) << rows;
  }
  // Two units: one full-width character per column, hanging closers still hang.
  EXPECT_EQ(Columns(DefaultLayout(2), Sjis("あ「い。")),
            (std::vector<Column>{{Sjis("あ"), 2}, {Sjis("「"), 2}, {Sjis("い。"), 4}}));
}

TEST(ColumnBreakerTest, ByteStringsOfAnyKindStopAtTheTerminator) {
  const ColumnLayout layout = DefaultLayout(10);
  const char* lines[] = {
      "\x81", "\x81\x73", "\x81\x73\x81", "x\x81\x62", "\x82\x82\x82\x82\x82", "\xFF\xFE\xFD"};
  for (const char* line : lines) EXPECT_GE(CountColumns(layout, line), 1);
  EXPECT_EQ(CountColumns(layout, nullptr), 1);
}

// The count steps runs of characters that no rule acts on without the rules; the walk steps
// every item through them. Both must agree on lines built from what the rules act on and what
// looks like it by its bytes: 《 and ｜ and their bytes inside characters, pairs, tabs, brackets
// of the end set, lead bytes without trail bytes, notes.
TEST(ColumnBreakerTest, CountingAgreesWithTheWalkOnMixedLines) {
  const std::vector<std::string> pieces = {
      Sjis("漢字"), Sjis("かな"), Sjis("《るび》"), Sjis("｜"), Sjis("《"), Sjis("……"), Sjis("―"),
      Sjis("「"), Sjis("」"), Sjis("、"), "\t", "a(", "\x82\x81\x73", "\x83\x73", "\x88",
      "\x88\x20", Sjis("［＃「漢字」に傍点］"), Sjis("［＃改ページ］"), Sjis("※［＃「木＋靈」、第3水準1-86-29］"),
      Sjis("［＃「12」は縦中横］"), "12", Sjis("［＃地付き］"), Sjis("［＃２字下げ］"),
      Sjis("漢《かんじかんじ》"), Sjis("（"), Sjis("／＼"), Sjis("／″＼"), Sjis("［＃注記］"),
      Sjis("［＃地から２字上げ］"), Sjis("｜東京《とうきょう》"),
      Sjis("［＃「漢字」の左に「かんじかんじ」のルビ］"), Sjis("［＃「かな」の左に「か」のルビ］"),
      Sjis("［＃左にルビ付き］"), Sjis("［＃左に「ひだりひだり」のルビ付き終わり］")};
  std::mt19937 rng(5);
  for (int height : {3, 7, 10, 40}) {
    for (int mode = 0; mode < 4; ++mode) {
      const bool notes = mode & 1;
      LayoutParams p{height, 4, DefaultStartSet().c_str(), DefaultEndSet().c_str()};
      p.notes = notes;
      if (mode & 2) { // ruby spaced, a ruby cell of 9 pixels beside a text cell of 16
        p.textHalf = 8;
        p.rubyHalf = 4 + height % 2;
      }
      const ColumnLayout layout = MakeLayout(p);
      for (int i = 0; i < 3000; ++i) {
        std::string line;
        const int n = static_cast<int>(rng() % 30);
        for (int k = 0; k < n; ++k) line += pieces[rng() % pieces.size()];
        const uint32_t block = rng() % 4 == 0 ? PackBlockState(BlockState{2, 1, 0, 0}) : 0;
        ColumnWalk w;
        LineNotes held;
        StartLineWalk(w, layout, line.c_str(), block, held);
        int columns = 1;
        while (StepColumnWalk(w)) columns += w.broke;
        ASSERT_EQ(CountColumns(layout, line.c_str(), block), columns + TrailingColumns(w))
            << "height " << height << (notes ? ", notes" : "") << (mode & 2 ? ", spaced" : "")
            << ": " << line;
      }
    }
  }
}

LineRecord* Record(const std::string& text) {
  auto r = static_cast<LineRecord*>(AllocBlock(sizeof(LineRecord)));
  r->text = static_cast<char*>(AllocBlock(text.size() + 1));
  std::memcpy(r->text, text.c_str(), text.size() + 1);
  return r;
}

TEST(ColumnBreakerTest, RecountStoresCountsFromTheNodeOn) {
  const ColumnLayout layout = DefaultLayout(10);
  LineList* head = NewLineList();
  ColumnMap* map = NewColumnMap();
  AppendNode(head, Record(Sjis("あいうえおかき")));
  ListNode* second = AppendNode(head, Record(Sjis("いろは")));
  AppendNode(head, Record(""));
  RecountAllColumns(layout, head, map, second);
  EXPECT_EQ(LineColumns(map, 1), 0); // before `from`: untouched
  EXPECT_EQ(LineColumns(map, 2), 1);
  EXPECT_EQ(LineColumns(map, 3), 1);
  RecountAllColumns(layout, head, map, head); // the head holds no record
  EXPECT_EQ(LineColumns(map, 1), 2);
  EXPECT_TRUE(LineIndexCheck(head));
  // a relayout: 2 full-width characters per column
  RecountAllColumns(DefaultLayout(4), head, map, head);
  EXPECT_EQ(LineColumns(map, 1), 4);
  EXPECT_EQ(LineColumns(map, 2), 2);
  EXPECT_TRUE(LineIndexCheck(head));
  RecountAllColumns(layout, head, map, nullptr);
  RecountAllColumns(layout, nullptr, nullptr, nullptr);
  EXPECT_EQ(LineColumns(map, 1), 4);
  FreeLineList(head);
  FreeColumnMap(map);
}

} // namespace
