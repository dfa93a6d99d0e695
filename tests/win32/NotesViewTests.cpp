// In-process tests of the notes in the real view: a page break pads to the page step of the
// view's width, and a new width recounts it; gaiji, repeat marks and emphasis marks are the
// glyphs of the wide call, where the walk puts them.
#include "RenderViewFixture.h"

#include "interaction/Navigation.h"
#include "core/layout/ColumnBreaker.h"
#include "core/layout/ColumnMap.h"
#include "core/layout/PositionMap.h"
#include "resources/resource.h"

#include "DibCanvas.h"

namespace render_test {
namespace {

class NotesView : public RenderView {
protected:
  // The lines, one column each, with the notes on, painted in a 650 x 480 view.
  void OpenNoted(std::initializer_list<const char*> lines) {
    Attach();
    SetClientSize(650, 480);
    state.AozoraNotes = 1;
    SetDocument(lines);
    Repaint();
  }
  // The pen of the 1-based line's column: its text cell spans PenX - 17 to PenX - 1.
  int PenX(int line) { return TextRect(Ctx()).right - (line - 1) * 24 - 7; }
};

bool IsInkOfText(COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 128; }

TEST_F(NotesView, PageBreaksStartAPageAtTheRightEdgeAtTwoWidths) {
  Attach();
  state.AozoraNotes = 1;
  // あ, ［＃改ページ］, い, and the break again as text after 本文.
  SetDocument({"\x82\xA0", "\x81\x6D\x81\x94\x89\xFC\x83\x79\x81\x5B\x83\x57\x81\x6E", "\x82\xA2",
               "\x96\x7B\x95\xB6\x81\x6D\x81\x94\x89\xFC\x83\x79\x81\x5B\x83\x57\x81\x6E"});
  struct Case {
    int width;   // client width: a column is 24 pixels
    int columns; // columns in view
  } cases[] = {{650, 27}, {410, 17}};
  for (const Case& c : cases) {
    SetClientSize(c.width, 480);
    Pump();
    const int step = c.columns - 1;
    ASSERT_EQ(c.columns, GetPageMetrics(Ctx()).columnsPerPage) << c.width;
    // い begins the second page one column left of where one PageDown from the start arrives:
    // the column PageDown keeps in sight and the part column at the left edge are padding.
    EXPECT_EQ(2 + step, FirstColumnOfLine(state.Lines, state.Columns, Line(3))) << c.width;
    EXPECT_EQ(1, ColumnsOfLine(state.Lines, state.Columns, Line(4)))
        << "a break after text is no page break";
    ScrollToColumn(Ctx(), 0);
    SendMessageA(view, WM_COMMAND, ID_PAGE_NEXT, 0);
    EXPECT_EQ(step, TopColumn(view)) << c.width;
    EXPECT_EQ(std::to_string(step + 1) + "\x8D\x73", Status(1)) << c.width; // "N行"
  }
  // Off, the break is a line of text again.
  state.AozoraNotes = 0;
  state.RowsPerColumn = -1;
  RelayoutView(Ctx());
  EXPECT_EQ(3, FirstColumnOfLine(state.Lines, state.Columns, Line(3)));
}

// Each drawn cell is compared pixel by pixel with DrawWideCell drawing the character at the same
// place with the same slot: a gaiji (欞), an accent run's é and Æ (its 〔 hidden), a repeat mark (〳〵, 〴〵) in the text font, ﹅ and
// ○ ◉ × beside the characters of a word in the ruby font, right or left, unsmoothed
// and at level 2. Cells that take no mark (は, 、) stay empty beside; notes off, the raw text.
TEST_F(NotesView, WideCellsAndEmphasisMarksAreTheWideCallsGlyphs) {
  struct Expect {
    int line; // 1-based line, one column each
    int row;  // cell of the column (16 pixels)
    int side; // 0 the cell itself, 1 the mark on the right, -1 the mark on the left
    char32_t cp;
  };
  const Expect expects[] = {
      {1, 0, 0, 0x6B1E}, {2, 1, 0, 0x3033}, {2, 2, 0, 0x3035},  {3, 0, 0, 0x3034},
      {3, 1, 0, 0x3035}, {4, 0, 1, 0xFE45}, {4, 1, 1, 0xFE45},  {5, 0, 1, 0x25C9},
      {5, 2, 1, 0x25C9}, {6, 0, 1, 0xD7},   {7, 1, -1, 0x25CB}, {7, 2, -1, 0x25CB},
      {8, 0, 0, 0xE9},   {8, 1, 0, 0xC6},
  };
  struct Empty {
    int line;
    int row;
    int side;
  };
  // は, 、 and だ take no mark; ／″＼ takes two cells, so the third is empty.
  const Empty empties[] = {{4, 2, 1}, {5, 1, 1}, {6, 1, 1}, {7, 0, -1}, {3, 2, 0}};
  for (int level : {0, 2}) {
    SCOPED_TRACE(::testing::Message() << "level " << level);
    textLevel = level;
    rubyLevel = level;
    Attach();
    SetClientSize(650, 480);
    state.AozoraNotes = 1;
    SetDocument({"※［＃「木＋靈」、第3水準1-86-29］", "あ／＼", "／″＼",
                 "吾輩［＃「吾輩」に傍点］は", "猫、猫［＃「猫、猫」に蛇の目傍点］",
                 "猫［＃「猫」にばつ傍点］だ", "は［＃左に白丸傍点］猫で［＃左に白丸傍点終わり］",
                 "〔e'AE&〕"});
    Repaint();
    const Capture shot(view);
    const RECT R = TextRect(Ctx());
    DibCanvas direct(shot.width, shot.height, nullptr);
    direct.Fill(RGB(255, 0, 255));
    const RECT all{0, 0, shot.width, shot.height};
    auto penX = [&](int line) { return R.right - (line - 1) * 24 - 7; };
    auto area = [&](int line, int row, int side) {
      if (side == 0)
        return RECT{penX(line) - 17, R.top + 16 * row, penX(line) - 1, R.top + 16 * row + 16};
      const int x = side < 0 ? penX(line) - 16 : penX(line) + 8;
      return RECT{x - 9, R.top + 16 * row + 4, x - 1, R.top + 16 * row + 12};
    };
    for (const Expect& e : expects) {
      const RECT cell = area(e.line, e.row, e.side);
      DrawWideCell(direct.dc(), all, cell.right + 1, cell.top,
                   e.side == 0 ? state.TextFont : state.RubyFont, GaijiChar{{e.cp, 0}, 1});
    }
    GdiFlush();
    for (const Expect& e : expects) {
      SCOPED_TRACE(::testing::Message() << "line " << e.line << " row " << e.row);
      const RECT cell = area(e.line, e.row, e.side);
      int differing = 0;
      int ink = 0;
      const COLORREF back = e.side == 0 ? kBack : kRubyBack;
      for (int y = cell.top; y < cell.bottom; ++y) {
        for (int x = cell.left; x < cell.right; ++x) {
          differing += shot.At(x, y) != direct.At(x, y);
          ink += shot.At(x, y) != back;
        }
      }
      EXPECT_EQ(differing, 0);
      EXPECT_GT(ink, 0) << "a glyph, not an empty cell";
    }
    for (const Empty& e : empties) {
      SCOPED_TRACE(::testing::Message() << "line " << e.line << " row " << e.row << " empty");
      const RECT cell = area(e.line, e.row, e.side);
      EXPECT_EQ(shot.Colors(cell), std::set<COLORREF>{kBack});
    }
    // Off, the lines are drawn raw: no mark beside 吾輩, and ／＼ as the two characters.
    state.AozoraNotes = 0;
    state.RowsPerColumn = -1;
    RelayoutView(Ctx());
    Repaint();
    const Capture raw(view);
    EXPECT_EQ(raw.Colors(area(4, 0, 1)), std::set<COLORREF>{kBack});
    int same = 0;
    const RECT slash = area(2, 1, 0);
    for (int y = slash.top; y < slash.bottom; ++y)
      for (int x = slash.left; x < slash.right; ++x) same += raw.At(x, y) == shot.At(x, y);
    EXPECT_LT(same, 16 * 16) << "／ is drawn as itself";
    DetachViewState(view);
  }
}

// Ruby-font text beside a note's target: a left ruby on the left, ママ and an editorial note's
// text on the right, centred along the target; a 返り点 at the lower left of the character before
// it; 底本では nothing; a 割り注 in the ruby font, two half-lines in its own cells between the
// text's own brackets. Each line is one column, its neighbours empty (a line ending with a left
// ruby is followed by its own empty column), so a strip holds only its own column's marks.
TEST_F(NotesView, LeftRubyEditorialNotesAndKaeritenStandBesideTheirText) {
  OpenNoted({"旦那［＃「旦那」の左に「だんな」のルビ］", "猫［＃「猫」はママ］", "",
             "猫犬［＃「猫犬」に「ねこ」の注記］", "", "有［＃レ］朋", "",
             "猫［＃「猫」は底本では「犬」］", "", "本文［＃割り注］注記［＃割り注終わり］だ", "",
             "［＃左にルビ付き］旦那［＃左に「だんな」のルビ付き終わり］",
             "猫［＃「猫」の左に「ねこねこ」のルビ］",
             "昨〔［＃割り注］大正七年［＃割り注終わり］〕月"});
  const Capture shot(view);
  const RECT R = TextRect(Ctx());
  auto penX = [&](int line) { return PenX(line); };
  struct Case {
    int line;
    int top;    // pixels of the ruby-font text from the column's top, [top, bottom)
    int bottom; // (bottom 0: no text at all beside the column)
    bool left;
  } cases[] = {
      {1, 4, 28, true},  // だんな beside 旦那: 24 pixels centred on 32
      {3, 0, 16, false}, // ママ beside 猫: 16 on 16
      {5, 8, 24, false}, // ねこ beside 猫犬: 16 centred on 32
      {7, 8, 16, true},  // レ at the foot of 有's cell
      {9, 0, 0, false},  // 底本では: nothing
      {13, 4, 28, true}, // the range form of a left ruby, as the forward one
      {15, 0, 32, true}, // ねこねこ beside 猫 at the column's top: inside the column
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "line " << c.line);
    // From the top margin on: nothing stands above the column's top.
    const RECT right{penX(c.line) - 1, 0, penX(c.line) + 7, R.top + 64};
    const RECT left{penX(c.line) - 25, 0, penX(c.line) - 17, R.top + 64};
    const RECT& strip = c.left ? left : right;
    const RECT& other = c.left ? right : left;
    const RECT box = shot.Box(strip, [](COLORREF v) { return v != kBack; });
    if (c.bottom == 0) {
      EXPECT_EQ(box.right, 0) << "nothing drawn";
    } else {
      EXPECT_GE(box.top, R.top + c.top);
      EXPECT_LE(box.bottom, R.top + c.bottom);
      EXPECT_GT(box.bottom - box.top, (c.bottom - c.top) / 2) << "text over the span";
    }
    EXPECT_EQ(shot.Box(other, [](COLORREF v) { return v != kBack; }).right, 0);
  }
  // 注記 in two half-lines, 注 on the right and 記 on the left, centred over its two cells (rows
  // 2 and 3); 文 before it and だ after it in their own cells.
  auto ruby = [](COLORREF v) { return v == kRuby; };
  const int x = penX(11);
  const RECT right = shot.Box(RECT{x - 9, R.top + 32, x - 1, R.top + 64}, ruby);
  const RECT left = shot.Box(RECT{x - 17, R.top + 32, x - 9, R.top + 64}, ruby);
  EXPECT_GT(right.right, 0);
  EXPECT_GT(left.right, 0);
  EXPECT_GE(right.top, R.top + 40);
  EXPECT_LE(right.bottom, R.top + 56);
  EXPECT_GT(shot.Box(RECT{x - 17, R.top + 16, x - 1, R.top + 32}, IsInkOfText).right, 0)
      << "文 before it";
  EXPECT_GT(shot.Box(RECT{x - 17, R.top + 64, x - 1, R.top + 80}, IsInkOfText).right, 0)
      << "だ after it in its own cell";
  // The text's own brackets stand whole around it: 〔 in row 1, 〕 in row 6, the two half-lines
  // between.
  const int xb = penX(17);
  EXPECT_GT(shot.Box(RECT{xb - 17, R.top + 16, xb - 1, R.top + 32}, IsInkOfText).right, 0) << "〔";
  EXPECT_GT(shot.Box(RECT{xb - 17, R.top + 96, xb - 1, R.top + 112}, IsInkOfText).right, 0) << "〕";
  EXPECT_EQ(shot.Box(RECT{xb - 17, R.top + 16, xb - 1, R.top + 32}, ruby).right, 0)
      << "no bracket of the ruby font over 〔";
  EXPECT_GT(shot.Box(RECT{xb - 9, R.top + 32, xb - 1, R.top + 96}, ruby).right, 0);
  EXPECT_GT(shot.Box(RECT{xb - 17, R.top + 32, xb - 9, R.top + 96}, ruby).right, 0);
}

// A ［＃ここから割り注］ block: each of its lines a 割り注 as the range form draws one, two
// half-lines in the ruby font over its cells, column by column; the brackets and text on the
// lines around it stand as text, and the note lines take nothing.
TEST_F(NotesView, AWarichuBlockDrawsEachOfItsLinesAsTheRangeFormDoes) {
  std::string longLine;
  for (int i = 0; i < 40; ++i) longLine += "注";
  OpenNoted({"昨〔", "［＃ここから割り注］", "大正七年", longLine.c_str(),
             "［＃ここで割り注終わり］〕月"});
  // The blocks each line opens in, as the loader gives them.
  const LineRecord* previous = nullptr;
  for (ListNode* node = state.Lines->next; node; node = node->next) {
    auto* record = static_cast<LineRecord*>(node->payload);
    record->block = OpeningBlockAfter(previous);
    previous = record;
  }
  RelayoutView(Ctx());
  Repaint();
  const Capture shot(view);
  const RECT R = TextRect(Ctx());
  auto ruby = [](COLORREF v) { return v == kRuby; };
  // The text font's ink is grey; the ruby font's blue over its own background.
  auto text = [](COLORREF v) {
    return IsInkOfText(v) && std::abs(GetRValue(v) - GetBValue(v)) < 40;
  };
  const int rows = (R.bottom - R.top) / 16; // cells of a column
  ASSERT_EQ(ColumnsOfLine(state.Lines, state.Columns, Line(4)), 2) << rows << " cells a column";
  // 大正七年: 大正 on the right, 七年 on the left, 16 pixels each centred over its 64.
  const int x = PenX(3);
  const RECT right = shot.Box(RECT{x - 9, R.top, x - 1, R.top + 64}, ruby);
  const RECT left = shot.Box(RECT{x - 17, R.top, x - 9, R.top + 64}, ruby);
  ASSERT_GT(right.right, 0);
  ASSERT_GT(left.right, 0);
  EXPECT_GE(right.top, R.top + 20);
  EXPECT_LE(right.bottom, R.top + 44);
  EXPECT_EQ(shot.Box(RECT{x - 17, R.top, x - 1, R.top + 64}, text).right, 0)
      << "no character of the text font";
  EXPECT_EQ(shot.Box(RECT{x - 25, R.top, x - 17, R.bottom}, ruby).right, 0)
      << "nothing in the ruby strip";
  // The long line: each of its two columns holds its own two half-lines, down the middle of the
  // cells it takes.
  for (int column = 0; column < 2; ++column) {
    SCOPED_TRACE(column);
    const int xc = PenX(4) - 24 * column;
    const int cells = column == 0 ? rows : 40 - rows;
    const RECT r = shot.Box(RECT{xc - 9, R.top, xc - 1, R.bottom}, ruby);
    const RECT l = shot.Box(RECT{xc - 17, R.top, xc - 9, R.bottom}, ruby);
    ASSERT_GT(r.right, 0);
    ASSERT_GT(l.right, 0);
    EXPECT_LE(r.bottom, R.top + cells * 16);
    EXPECT_GT(r.bottom - r.top, (cells / 2 - 1) * 8) << "half the column's characters";
    EXPECT_EQ(shot.Box(RECT{xc - 17, R.top, xc - 1, R.bottom}, text).right, 0);
  }
  // 〔 after 昨 and 〕 before 月 in the text font; the note lines empty.
  EXPECT_GT(shot.Box(RECT{PenX(1) - 17, R.top + 16, PenX(1) - 1, R.top + 32}, text).right, 0);
  const int x5 = PenX(6); // the long line took two columns
  EXPECT_GT(shot.Box(RECT{x5 - 17, R.top, x5 - 1, R.top + 32}, text).right, 0);
  EXPECT_EQ(shot.Box(RECT{x5 - 17, R.top, x5 + 7, R.bottom}, ruby).right, 0);
  EXPECT_EQ(shot.Box(RECT{PenX(2) - 25, R.top, PenX(2) + 7, R.bottom},
                     [](COLORREF v) { return v != kBack; })
                .right,
            0)
      << "the block's start takes nothing";
}

// A left ruby and the right ruby of the next column stand in the same strip between them and
// never share a pixel: オホキミ（？）, longer than 天皇, spaces it to 8 units (64 pixels) and is
// centred on them, 4 to 60; the next column's 漢字《かんじかんじ》 begins below those rows, its
// six ruby cells from 64 to 112. The right ruby スメラギ stays centred on the spaced 天皇.
TEST_F(NotesView, ALeftRubyStandsClearOfTheNextColumnsRuby) {
  OpenNoted({"あ"});
  const int rows = state.RowsPerColumn;
  std::string line = "天皇《スメラギ》［＃「天皇」の左に「オホキミ（？）」のルビ］";
  for (int i = 0; i < rows - 4; ++i) line += "あ"; // the first column filled
  line += "漢字《かんじかんじ》";
  OpenNoted({line.c_str(), "あ"});
  ASSERT_EQ(ColumnsOfLine(state.Lines, state.Columns, Line(1)), 2)
      << "the left ruby is not in the line's last column";
  const Capture shot(view);
  const RECT R = TextRect(Ctx());
  auto drawn = [](COLORREF v) { return v != kBack; };
  const RECT strip{PenX(2) - 1, 0, PenX(2) + 7, R.bottom};
  int rowsDrawn = 0;
  for (int y = strip.top; y < strip.bottom; ++y) {
    bool any = false;
    for (int x = strip.left; x < strip.right; ++x) any |= drawn(shot.At(x, y));
    rowsDrawn += any;
  }
  EXPECT_EQ(rowsDrawn, 56 + 48) << "each ruby whole, none over the other";
  const RECT both = shot.Box(strip, drawn);
  EXPECT_EQ(both.top, R.top + 4);
  EXPECT_EQ(both.bottom, R.top + 112);
  const RECT right = shot.Box(RECT{PenX(1) - 1, 0, PenX(1) + 7, R.bottom}, drawn);
  EXPECT_EQ(right.top, R.top + 16) << "スメラギ on the spaced 天皇";
  EXPECT_EQ(right.bottom, R.top + 48);
  // 漢 below the left ruby's rows, one unit into its own spacing: nothing above 72 pixels.
  EXPECT_EQ(shot.Box(RECT{PenX(2) - 17, R.top, PenX(2) - 1, R.top + 72}, IsInkOfText).right, 0);
  EXPECT_GT(shot.Box(RECT{PenX(2) - 17, R.top + 72, PenX(2) - 1, R.top + 88}, IsInkOfText).right, 0);
  // At a column's foot the spaced 猫 has no room: it begins the next column, its ruby from that
  // column's top inside it, nothing beside the column before.
  std::string foot;
  for (int i = 0; i < rows - 1; ++i) foot += "あ";
  foot += "猫［＃「猫」の左に「ねこねこ」のルビ］";
  OpenNoted({foot.c_str()});
  const Capture low(view);
  ASSERT_EQ(ColumnsOfLine(state.Lines, state.Columns, Line(1)), 3) << "two columns, and the empty one after";
  EXPECT_EQ(low.Box(RECT{PenX(1) - 25, 0, PenX(1) - 17, R.bottom}, drawn).right, 0);
  const RECT moved = low.Box(RECT{PenX(2) - 25, 0, PenX(2) - 17, R.bottom}, drawn);
  EXPECT_EQ(moved.top, R.top);
  EXPECT_EQ(moved.bottom, R.top + 32);
}

// Four half-width characters of a 縦中横 are narrowed into their cell: all their ink lies in
// it, the first at its left and the last at its right; none runs into the ruby strip.
TEST_F(NotesView, FourCharactersOfTateChuYokoFitTheirCell) {
  // 年1,00［＃「1,00」は縦中横］年
  OpenNoted({"\x94\x4E"
             "1,00"
             "\x81\x6D\x81\x94\x81\x75"
             "1,00"
             "\x81\x76\x82\xCD\x8F\x63\x92\x86"
             "\x89\xA1\x81\x6E\x94\x4E"});
  const Capture shot(view);
  const RECT R = TextRect(Ctx());
  const int x = PenX(1);
  const RECT cell{x - 17, R.top + 16, x - 1, R.top + 32};
  const RECT ink = shot.Box(RECT{x - 25, R.top + 16, x + 7, R.top + 32}, IsInkOfText);
  ASSERT_GT(ink.right, 0) << "the 縦中横 is drawn";
  EXPECT_GE(ink.left, cell.left);
  EXPECT_LE(ink.right, cell.right);
  EXPECT_GT(shot.Box(RECT{cell.left, cell.top, cell.left + 4, cell.bottom}, IsInkOfText).right, 0)
      << "1 at the left";
  EXPECT_GT(shot.Box(RECT{cell.right - 4, cell.top, cell.right, cell.bottom}, IsInkOfText).right, 0)
      << "0 at the right";
}

// A 送り仮名 at the lower right and a 返り点 at the lower left of one character both show, and
// stay whole when the next column's ruby runs down the strip the 返り点 stands in.
TEST_F(NotesView, OkuriganaAndKaeritenBesideOneCharacterOverTheNextColumnsRuby) {
  const char* marked = "\x94\x40\x81\x6D\x81\x94\x81\x69\x83\x4C\x81\x6A\x81\x6E"
                       "\x81\x6D\x81\x94\x83\x8C\x81\x6E"; // 如［＃（キ）］［＃レ］
  OpenNoted({marked, ""});
  const Capture alone(view);
  // 漢《かんじかんじ》: 32 pixels of ruby centred on one 16-pixel cell, held at the column's top.
  SetDocument({marked, "\x8A\xBF\x81\x73\x82\xA9\x82\xF1\x82\xB6\x82\xA9\x82\xF1\x82\xB6"
                       "\x81\x74"});
  Repaint();
  const Capture shot(view);
  const RECT R = TextRect(Ctx());
  const int x = PenX(1);
  const RECT strips[] = {{x - 1, R.top, x + 7, R.top + 16}, {x - 25, R.top, x - 17, R.top + 16}};
  for (const RECT& strip : strips) {
    SCOPED_TRACE(strip.left);
    auto ink = [](COLORREF v) { return v != kBack && v != kRubyBack; };
    const RECT box = alone.Box(strip, ink);
    EXPECT_GE(box.top, R.top + 8) << "at the foot of the character's cell";
    int marks = 0;
    for (int py = strip.top; py < strip.bottom; ++py)
      for (int px = strip.left; px < strip.right; ++px) {
        if (!ink(alone.At(px, py))) continue;
        ++marks;
        EXPECT_EQ(shot.At(px, py), alone.At(px, py)) << px << "," << py;
      }
    EXPECT_GT(marks, 4);
  }
  // The ruby itself is still drawn along the rest of its strip.
  EXPECT_GT(shot.Box(RECT{x - 25, R.top + 16, x - 17, R.top + 32},
                     [](COLORREF v) { return v != kBack && v != kRubyBack; })
                .right,
            0);
}

// 傍線 beside the two cells of 猫犬 in the ruby colour: one line, two for 二重, gaps for 鎖線 and
// 破線, a zigzag for 波線, and on the left with 左に; none beside だ after them.
TEST_F(NotesView, SidelinesRunBesideTheirCharacters) {
  OpenNoted({"猫犬［＃「猫犬」に傍線］だ", "", "猫犬［＃「猫犬」に二重傍線］だ", "",
             "猫犬［＃「猫犬」に鎖線］だ", "", "猫犬［＃「猫犬」に破線］だ", "",
             "猫犬［＃「猫犬」に波線］だ", "", "猫犬［＃「猫犬」の左に傍線］だ"});
  const Capture shot(view);
  const RECT R = TextRect(Ctx());
  auto penX = [&](int line) { return PenX(line); };
  struct Case {
    int line;
    bool left;
    int minRows; // rows of the 32 beside 猫犬 that hold the line
    int maxRows;
    int columns; // distinct x columns it takes, at least
  } cases[] = {
      {1, false, 32, 32, 1}, {3, false, 32, 32, 2}, {5, false, 16, 28, 1},
      {7, false, 20, 28, 1}, {9, false, 32, 32, 2}, {11, true, 32, 32, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "line " << c.line);
    const int x = penX(c.line);
    // Between the text cells: right of this one (x - 1 on) or left of it (before x - 17).
    const RECT strip =
        c.left ? RECT{x - 25, R.top, x - 17, R.top + 48} : RECT{x - 1, R.top, x + 7, R.top + 48};
    int rows = 0;
    std::set<int> columns;
    for (int y = strip.top; y < strip.top + 32; ++y) {
      bool any = false;
      for (int px = strip.left; px < strip.right; ++px) {
        if (shot.At(px, y) != kRuby) continue;
        any = true;
        columns.insert(px);
      }
      rows += any;
    }
    EXPECT_GE(rows, c.minRows);
    EXPECT_LE(rows, c.maxRows);
    EXPECT_GE(static_cast<int>(columns.size()), c.columns);
    EXPECT_EQ(shot.Colors(RECT{strip.left, strip.top + 32, strip.right, strip.bottom}),
              std::set<COLORREF>{kBack})
        << "nothing beside だ";
  }
}

} // namespace
} // namespace render_test
