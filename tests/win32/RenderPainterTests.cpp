// The column painter, read back from the real view window painted under the system: where
// glyphs and ruby land, composed digit pairs, selection colours, tabs and partial repaints.
// Cells are t = 16 and r = 8, the cells that the configured fonts (-15 and -7) measure.
#include "RenderViewFixture.h"

#include "core/layout/ColumnMap.h"
#include "core/layout/ColumnBreaker.h"
#include "tests/unit/TextLines.h"

#include "DibCanvas.h"

using namespace render_test;

namespace {

bool IsInk(COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 128; }
bool NotBack(COLORREF c) { return c != kBack; }
bool IsSelectColor(COLORREF c) { return c == kSelect; }
bool IsRubyBack(COLORREF c) { return c == kRubyBack; }

class RenderPainter : public RenderView {
protected:
  RECT R{};

  void Open(std::initializer_list<const char*> lines, int clientHeight = 480) {
    Attach();
    SetClientSize(650, clientHeight);
    SetDocument(lines);
    R = TextRect(Ctx());
  }

  // The glyph column of slot k (its t pixels left of the pen), rows from `top` for `height` pixels.
  RECT Cell(int k, int top, int height) const {
    const int right = R.right - k * 24 - 8;
    return RECT{right - 16, R.top + top, right, R.top + top + height};
  }
  RECT RubyStrip(int k, int top, int height) const {
    const int left = R.right - k * 24 - 7;
    return RECT{left, R.top + top, left + 8, R.top + top + height};
  }

  void Select(int anchorLine, int anchorOffset, int endLine, int endOffset) {
    state.SelectionRange.anchor =
        TextPosition{0, Line(anchorLine), Text(anchorLine) + anchorOffset};
    state.SelectionRange.end = TextPosition{0, Line(endLine), Text(endLine) + endOffset};
  }

  static int Count(const Capture& shot, const RECT& area, bool (*match)(COLORREF)) {
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x) n += match(shot.At(x, y)) ? 1 : 0;
    return n;
  }
};

TEST_F(RenderPainter, FirstColumnGlyphsAndRubyStandWhereTheGeometrySays) {
  Open({"漢字《かんじ》です"});
  ASSERT_EQ(TopColumn(view), 0);
  const int last = static_cast<int>(std::strlen(Text(1))) - 2;
  Select(1, 0, 1, last);
  Repaint();
  const Capture shot(view);
  // Glyph cells in the selection colour: x from R.right - 24 to R.right - 8, four cells tall.
  const RECT glyphs =
      shot.Box(RECT{R.right - 40, R.top - 8, R.right - 8, R.top + 80}, IsSelectColor);
  EXPECT_TRUE(SameRect(glyphs, RECT{R.right - 24, R.top, R.right - 8, R.top + 64}))
      << Describe(glyphs);
  // Nothing is drawn in the pixel column between the glyphs and their ruby.
  EXPECT_EQ(shot.Box(RECT{R.right - 8, 0, R.right - 7, 480}, NotBack).right, 0);
  // The ruby of 漢字《かんじ》 starts at R.top + 4 and its three cells are 8 pixels tall; it
  // reaches R.right + 1, the client's edge at right margin 0: the strip is whole, 8 pixels wide.
  const RECT ruby = shot.Box(RECT{R.right - 8, 0, 650, 480}, NotBack);
  EXPECT_EQ(R.right + 1, 650);
  EXPECT_TRUE(SameRect(ruby, RECT{R.right - 7, R.top + 4, R.right + 1, R.top + 28}))
      << Describe(ruby);
  const RECT back = shot.Box(RECT{R.right - 8, 0, 650, 480}, IsRubyBack);
  EXPECT_EQ(back.right - back.left, 8) << Describe(back);
}

TEST_F(RenderPainter, RotatedOneByteGlyphIs16By8AndTwoByteOne16By16) {
  Open({"a", "あ", "ab"});
  Select(1, 0, 3, 1);
  Repaint();
  const Capture shot(view);
  const RECT one = shot.Box(RECT{R.right - 30, 0, R.right - 2, 480}, IsSelectColor);
  EXPECT_TRUE(SameRect(one, RECT{R.right - 24, R.top, R.right - 8, R.top + 8})) << Describe(one);
  const RECT two = shot.Box(RECT{R.right - 54, 0, R.right - 26, 480}, IsSelectColor);
  EXPECT_TRUE(SameRect(two, RECT{R.right - 48, R.top, R.right - 32, R.top + 16})) << Describe(two);
  const RECT letters = shot.Box(RECT{R.right - 78, 0, R.right - 50, 480}, IsSelectColor);
  EXPECT_TRUE(SameRect(letters, RECT{R.right - 72, R.top, R.right - 56, R.top + 16}))
      << Describe(letters);
}

// Composed and turned digits compared with the same glyphs drawn straight with the slot's
// fonts at the places the glyph-cell table gives.
class Reference {
public:
  Reference(int width, int height) : canvas_(width, height) {
    canvas_.Fill(kBack);
    SetTextColor(canvas_.dc(), kText);
    SetBkColor(canvas_.dc(), kBack);
  }
  // A turned half-width glyph with its pen at (x, y).
  void Turned(HFONT font, int x, int y, char c) {
    const RECT rect{x - 17, y, x - 1, y + 8};
    Draw(font, x - 1, y, rect, c);
  }
  // An upright half-width glyph in the left (half 0) or right (half 1) of the cell at (x, y).
  void Upright(HFONT font, int x, int y, int half, char c) {
    const RECT rect{x - 17 + 8 * half, y, x - 9 + 8 * half, y + 16};
    Draw(font, rect.left, y, rect, c);
  }
  COLORREF At(int x, int y) const { return canvas_.At(x, y); }

private:
  void Draw(HFONT font, int x, int y, const RECT& rect, char c) {
    HGDIOBJ old = SelectObject(canvas_.dc(), font);
    ExtTextOutA(canvas_.dc(), x, y, ETO_CLIPPED | ETO_OPAQUE, &rect, &c, 1, nullptr);
    SelectObject(canvas_.dc(), old);
    GdiFlush();
  }
  DibCanvas canvas_;
};

TEST_F(RenderPainter, TwoDigitsStandUprightInOneCellOtherRunsLieTurned) {
  Open({"12", "123", "1", "1\t2", "12あ", "!?", "1234"});
  Repaint();
  const Capture shot(view);
  Reference ref(650, 480);
  HFONT turned = state.TextFont.rotated;
  HFONT upright = state.TextFont.upright;
  auto penX = [&](int k) { return static_cast<int>(R.right) - 24 * k - 7; };
  const int y = R.top;
  ref.Upright(upright, penX(0), y, 0, '1');
  ref.Upright(upright, penX(0), y, 1, '2');
  for (int i = 0; i < 3; ++i) ref.Turned(turned, penX(1), y + 8 * i, "123"[i]);
  ref.Turned(turned, penX(2), y, '1');
  ref.Upright(upright, penX(3), y, 0, '1');
  ref.Upright(upright, penX(3), y, 1, '2');
  ref.Upright(upright, penX(4), y, 0, '1');
  ref.Upright(upright, penX(4), y, 1, '2');
  ref.Upright(upright, penX(5), y, 0, '!');
  ref.Upright(upright, penX(5), y, 1, '?');
  for (int i = 0; i < 4; ++i) ref.Turned(turned, penX(6), y + 8 * i, "1234"[i]);

  auto same = [&](int k, int top, int height) {
    const RECT cell = Cell(k, top, height);
    int differing = 0;
    for (int py = cell.top; py < cell.bottom; ++py)
      for (int px = cell.left; px < cell.right; ++px)
        differing += shot.At(px, py) != ref.At(px, py);
    return differing;
  };
  EXPECT_EQ(same(0, 0, 32), 0) << "12 upright in one cell, the second place empty";
  EXPECT_EQ(same(1, 0, 24), 0) << "123 turned";
  EXPECT_EQ(same(2, 0, 16), 0) << "1 turned";
  EXPECT_EQ(same(3, 0, 16), 0) << "1, tab, 2 composed at the first digit";
  EXPECT_EQ(same(3, 32, 8), 0) << "the 2's own place stays empty";
  EXPECT_EQ(same(4, 0, 16), 0) << "12 before あ";
  EXPECT_EQ(same(5, 0, 16), 0) << "!? composed";
  EXPECT_EQ(same(6, 0, 32), 0) << "1234 turned";
  // The check can tell the two: the turned pair does not look like the upright one.
  Reference other(650, 480);
  other.Turned(turned, penX(0), y, '1');
  other.Turned(turned, penX(0), y + 8, '2');
  int differing = 0;
  const RECT cell = Cell(0, 0, 16);
  for (int py = cell.top; py < cell.bottom; ++py)
    for (int px = cell.left; px < cell.right; ++px) differing += other.At(px, py) != ref.At(px, py);
  EXPECT_GT(differing, 10);
}

TEST_F(RenderPainter, WithoutKumiMojiTwoDigitsLieTurned) {
  Open({"12"});
  state.KumiMoji = 0;
  Repaint();
  const Capture shot(view);
  EXPECT_GT(shot.Box(Cell(0, 0, 8), IsInk).right - shot.Box(Cell(0, 0, 8), IsInk).left, 8);
  EXPECT_GT(shot.Box(Cell(0, 8, 8), IsInk).right - shot.Box(Cell(0, 8, 8), IsInk).left, 8);
}

TEST_F(RenderPainter, FullWidthKanaLookTheSameWhateverPrecedesThem) {
  Open({"と", "かと", "123と", "12と"});
  Repaint();
  const Capture shot(view);
  auto cellPixels = [&](const RECT& r) {
    std::vector<COLORREF> p;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) p.push_back(shot.At(x, y));
    return p;
  };
  const std::vector<COLORREF> alone = cellPixels(Cell(0, 0, 16));
  EXPECT_EQ(cellPixels(Cell(1, 16, 16)), alone);
  EXPECT_EQ(cellPixels(Cell(2, 24, 16)), alone);
  EXPECT_EQ(cellPixels(Cell(3, 16, 16)), alone);
}

TEST_F(RenderPainter, RubyWhoseBaseBeganInThePreviousColumnWrapsIntoThisOne) {
  // 5 rows: a base of six kanji is longer than a column; 漢字漢字 end column 1, 漢字 begin 2.
  Open({"あ｜漢字漢字漢字《かんじ》"}, 112);
  ASSERT_EQ(state.RowsPerColumn, 5);
  Repaint();
  const Capture shot(view);
  const int ye = R.top + 80;
  // The base's share of the ruby in the first column ends at its foot: か and ん from ye - 16
  // to ye ...
  const RECT first = shot.Box(RubyStrip(0, -R.top, 112), IsRubyBack);
  EXPECT_TRUE(SameRect(first, RECT{R.right - 7, ye - 16, R.right + 1, ye})) << Describe(first);
  // ... and じ at the top of the second column's strip.
  const RECT second = shot.Box(RubyStrip(1, -R.top, 112), IsRubyBack);
  EXPECT_TRUE(SameRect(second, RECT{R.right - 31, R.top, R.right - 23, R.top + 8}))
      << Describe(second);
}

// A base that fits in a column moves to the next one whole, with its ruby: とうきょう after
// 漢字漢 at 6 rows begins column 2, and nothing of it or its ruby is left in column 1.
TEST_F(RenderPainter, ABaseThatFitsAColumnStaysWhole) {
  Open({"漢字漢とうきょう《とうきょう》"}, 128);
  ASSERT_EQ(state.RowsPerColumn, 6);
  Repaint();
  const Capture shot(view);
  EXPECT_EQ(Count(shot, Cell(0, 48, 48), IsInk), 0);
  EXPECT_EQ(Count(shot, RubyStrip(0, 0, 96), IsRubyBack), 0);
  EXPECT_GT(Count(shot, Cell(1, 0, 16), IsInk), 0);
  EXPECT_GT(Count(shot, Cell(1, 64, 16), IsInk), 0);
  // Its ruby, half as long as the base, centred beside it.
  const RECT ruby = shot.Box(RubyStrip(1, -R.top, 128), IsRubyBack);
  EXPECT_TRUE(SameRect(ruby, RECT{R.right - 31, R.top + 20, R.right - 23, R.top + 60}))
      << Describe(ruby);
}

// The space that indents a paragraph is not part of the base: the ruby of 　吾輩《わがはい》 is
// centred on 吾輩 alone, from R.top + 16 to R.top + 48.
TEST_F(RenderPainter, TheIndentIsNotPartOfTheBase) {
  Open({"　吾輩《わがはい》は"});
  Repaint();
  const Capture shot(view);
  const RECT ruby = shot.Box(RECT{R.right - 8, 0, 650, 480}, IsRubyBack);
  EXPECT_TRUE(SameRect(ruby, RECT{R.right - 7, R.top + 16, R.right + 1, R.top + 48}))
      << Describe(ruby);
}

// A ruby longer than its base gets room: where the spaced base would cross the column end it
// moves to the next column, its ruby whole beside it and inside the column.
TEST_F(RenderPainter, ALongRubyMovesWithItsSpacedBaseAndStaysInTheColumn) {
  // 5 rows: 漢字 with nine ruby cells cannot stay after あい; in column 2 the base is spread
  // over 8 units and the ruby overhangs う by half a cell: R.top to R.top + 72.
  Open({"あい漢字《かんじかんじかんじ》う"}, 112);
  ASSERT_EQ(state.RowsPerColumn, 5);
  Repaint();
  const Capture shot(view);
  EXPECT_EQ(Count(shot, RubyStrip(0, -R.top, 112), IsRubyBack), 0);
  const RECT ruby = shot.Box(RubyStrip(1, -R.top, 112), IsRubyBack);
  EXPECT_EQ(ruby.top, R.top) << Describe(ruby);
  EXPECT_EQ(ruby.bottom, R.top + 72) << Describe(ruby);
  // 漢 one unit down, 字 two units after it, う after the space behind the base.
  EXPECT_GT(Count(shot, Cell(1, 8, 16), IsInk), 0);
  EXPECT_EQ(Count(shot, Cell(1, 0, 8), IsInk), 0);
  EXPECT_EQ(Count(shot, Cell(1, 24, 16), IsInk), 0);
  EXPECT_GT(Count(shot, Cell(1, 64, 16), IsInk), 0);
}

// At a column's top the ruby cannot overhang above it, and at its foot not below it: the base
// takes the room, and the ruby stands inside the column.
TEST_F(RenderPainter, ARubyAtAColumnsTopOrFootStaysInside) {
  // L = 8, B = 2 at the top: 字 one unit down, the ruby from R.top to R.top + 32.
  Open({"字《じゅうじ》"});
  Repaint();
  Capture shot(view);
  RECT ruby = shot.Box(RECT{R.right - 8, 0, 650, 480}, IsRubyBack);
  EXPECT_EQ(ruby.top, R.top);
  EXPECT_EQ(ruby.bottom, R.top + 32);
  EXPECT_EQ(Count(shot, Cell(0, 0, 8), IsInk), 0);
  // After a kana it may overhang it by half a cell: 字 at unit 3, the ruby from 16 to 48.
  Open({"あ字《じゅうじ》"});
  Repaint();
  shot = Capture(view);
  ruby = shot.Box(RECT{R.right - 8, 0, 650, 480}, IsRubyBack);
  EXPECT_EQ(ruby.top, R.top + 16);
  EXPECT_EQ(ruby.bottom, R.top + 48);
  // At the foot of 5 rows: 承 after あいう, its five ruby cells ending at the foot, る next.
  Open({"あいう承《うけたまわ》る"}, 112);
  ASSERT_EQ(state.RowsPerColumn, 5);
  Repaint();
  shot = Capture(view);
  ruby = shot.Box(RubyStrip(0, -R.top, 112), IsRubyBack);
  EXPECT_TRUE(SameRect(ruby, RECT{R.right - 7, R.top + 40, R.right + 1, R.top + 80}))
      << Describe(ruby);
  EXPECT_EQ(Count(shot, RubyStrip(1, -R.top, 112), IsRubyBack), 0);
  EXPECT_GT(Count(shot, Cell(1, 0, 16), IsInk), 0);
}

// Two rubies side by side never meet: each is drawn exactly as it is when its word stands
// alone, at the default ruby cell and at a larger one (where ねえ is longer than 姉).
TEST_F(RenderPainter, AdjacentRubiesAreEachDrawnAsTheirWordsAlone) {
  const struct {
    const char* first;
    const char* second;
  } pairs[] = {{"姉《ねえ》", "様《さま》"},
               {"承《うけたまわ》る", "日《ひ》"},
               {"吾《ワガ》", "国道《クニノミチ》"}};
  for (int rubyCell : {8, 10}) {
    for (const auto& pair : pairs) {
      SCOPED_TRACE(std::string(pair.first) + pair.second + " at " + std::to_string(rubyCell));
      Attach();
      state.RubyFont.cellSize = rubyCell;
      SetClientSize(650, 480);
      const std::string both = std::string(pair.first) + pair.second;
      SetDocument({both.c_str(), pair.first, pair.second});
      R = TextRect(Ctx());
      Repaint();
      const Capture shot(view);
      const int P = 16 + rubyCell;
      auto strip = [&](int k, int top, int height) {
        std::vector<COLORREF> p;
        const int left = R.right - k * P - rubyCell + 1;
        for (int y = R.top + top; y < R.top + top + height; ++y)
          for (int x = left; x < left + rubyCell; ++x) p.push_back(shot.At(x, y));
        return p;
      };
      // Where the second word begins in the line: its row in the walk of the first alone.
      ColumnWalk w;
      LineNotes notes;
      StartLineWalk(w, state.Layout, Text(2), 0, notes);
      while (StepColumnWalk(w)) {
      }
      const int split = w.row * 8;
      ASSERT_GT(split, 0);
      EXPECT_EQ(strip(0, 0, split), strip(1, 0, split));
      EXPECT_EQ(strip(0, split, 160), strip(2, 0, 160));
      const std::vector<COLORREF> line = strip(0, 0, 200);
      EXPECT_NE(std::find(line.begin(), line.end(), kRuby), line.end()); // ink, not background only
    }
  }
}

TEST_F(RenderPainter, SelectedTextTakesTheSelectionColoursAndItsRubyKeepsItsOwn) {
  Open({"あいう", "漢字《かんじ》か", "さしす"});
  Select(3, 2, 1, 2); // from し back to い: the end precedes the anchor
  ViewState before;
  std::memcpy(&before, &state, sizeof before);
  Repaint();
  // Painting reads the state: the selection keeps its order and columns, the fonts their colours.
  EXPECT_EQ(0, std::memcmp(&before, &state, sizeof before));
  const Capture shot(view);
  auto selected = [&](int k, int unit) {
    return Count(shot, Cell(k, unit * 8, 16), IsSelectColor);
  };
  EXPECT_EQ(selected(0, 0), 0) << "あ lies before the selection";
  EXPECT_GT(selected(0, 2), 128);
  EXPECT_GT(selected(0, 4), 128);
  for (int unit = 0; unit < 6; unit += 2) EXPECT_GT(selected(1, unit), 128) << unit;
  EXPECT_GT(selected(2, 0), 128);
  EXPECT_GT(selected(2, 2), 128);
  EXPECT_EQ(selected(2, 4), 0) << "す lies after the selection";
  // Selected glyphs are drawn in the background colour: no text-coloured pixel among them.
  for (const COLORREF c : shot.Colors(Cell(1, 0, 48))) EXPECT_NE(c, kText);
  // The ruby keeps its own colours.
  const std::set<COLORREF> ruby = shot.Colors(RubyStrip(1, 4, 24));
  EXPECT_TRUE(ruby.count(kRubyBack));
  EXPECT_FALSE(ruby.count(kSelect));
  EXPECT_TRUE(std::any_of(ruby.begin(), ruby.end(), [](COLORREF c) { return c != kRubyBack; }));
  // The order of the selection's ends is restored after the paint.
  EXPECT_EQ(state.SelectionRange.anchor.line, Line(3));
}

// Repeated lines share one record as the loader carves them (core/document/LineBatch.h): each line
// of the selection is told by its place, so a selection from い of the first of three same lines
// to い of the second shows the first line's いう and the second's あい, and nothing of the third.
TEST_F(RenderPainter, LinesSharingARecordAreSelectedEachByItsPlace) {
  Attach();
  SetClientSize(650, 480);
  ResetDocument(&state);
  state.Lines = RepeatedLines("あいう", 3);
  RelayoutView(Ctx());
  R = TextRect(Ctx());
  ASSERT_EQ(Line(1)->payload, Line(3)->payload);
  Select(1, 2, 2, 2);
  Repaint();
  const Capture shot(view);
  auto selected = [&](int k, int unit) {
    return Count(shot, Cell(k, unit * 8, 16), IsSelectColor);
  };
  const bool expected[3][3] = {{false, true, true}, {true, true, false}, {false, false, false}};
  for (int k = 0; k < 3; ++k)
    for (int cell = 0; cell < 3; ++cell)
      EXPECT_EQ(selected(k, 2 * cell) > 128, expected[k][cell])
          << "line " << k + 1 << ", cell " << cell;
}

TEST_F(RenderPainter, SelectedTabOfThreeUnitsIsThreeSelectedHalfWidthSpaces) {
  Open({"a\tb"});
  Select(1, 1, 1, 1);
  Repaint();
  const Capture shot(view);
  EXPECT_EQ(shot.Colors(Cell(0, 8, 24)), std::set<COLORREF>{kSelect});
  EXPECT_EQ(Count(shot, Cell(0, 0, 8), IsSelectColor), 0);
  EXPECT_EQ(Count(shot, Cell(0, 32, 8), IsSelectColor), 0);
}

TEST_F(RenderPainter, HangingPunctuationIsDrawnInTheBottomMargin) {
  Open({"あいうえお。"}, 112);
  Repaint();
  const Capture shot(view);
  EXPECT_GT(Count(shot, Cell(0, 80, 16), IsInk), 0) << "。 hangs below the column end";
  EXPECT_EQ(Count(shot, Cell(1, 0, 80), IsInk), 0);
}

TEST_F(RenderPainter, APartialRepaintDrawsTheSamePixelsAsAFullOne) {
  Attach();
  SetClientSize(650, 480);
  std::vector<std::string> lines;
  for (int i = 0; i < 80; ++i) {
    lines.push_back(i % 3 == 0 ? "｜漢字《かんじ》と12、そして「かな」。"
                               : "あいうえお\tかき" + std::to_string(i));
  }
  SetDocument(lines);
  ScrollToColumn(Ctx(), 9);
  R = TextRect(Ctx());
  Select(12, 0, 14, 4);
  Repaint();
  const Capture full(view);
  for (const RECT& part :
       {RECT{200, 0, 260, 480}, RECT{R.left, 100, R.left + 30, 200}, RECT{600, 50, 650, 60}}) {
    RECT fill = part;
    HDC dc = GetDC(view);
    FillRect(dc, &fill, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(view, dc);
    InvalidateRect(view, &part, TRUE);
    UpdateWindow(view);
    GdiFlush();
    const Capture again(view);
    int differing = 0;
    for (size_t i = 0; i < full.pixels.size(); ++i) differing += full.pixels[i] != again.pixels[i];
    EXPECT_EQ(differing, 0) << Describe(part);
  }
}

// A line of many columns, entered in its middle: columns right of the repainted area are
// walked without drawing, and the walk ends once the line's columns pass its left edge.
TEST_F(RenderPainter, ALongLineRepaintsAlikeInPartsAndLeavesThePenAfterItsLastColumn) {
  Attach();
  SetClientSize(650, 480);
  std::string line;
  for (int i = 0; i < 600; ++i)
    line += i % 7 == 0 ? "｜漢字《かんじ》" : i % 5 == 0 ? "12、" : "あいう";
  SetDocument({"前", line.c_str(), "後"});
  const int columns = ColumnsOfLine(state.Lines, state.Columns, Line(2));
  ASSERT_GT(columns, 40);
  ScrollToColumn(Ctx(), 20);
  R = TextRect(Ctx());
  Repaint();
  const Capture full(view);
  for (const RECT& part :
       {RECT{300, 0, 330, 480}, RECT{R.left, 0, R.left + 40, 480}, RECT{620, 0, 650, 200}}) {
    HDC dc = GetDC(view);
    FillRect(dc, &part, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(view, dc);
    InvalidateRect(view, &part, TRUE);
    UpdateWindow(view);
    const Capture again(view);
    EXPECT_EQ(again.pixels, full.pixels) << Describe(part);
  }

  // The pen after the line is the same whether the walk ran to its end or stopped early.
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 650, 480);
  HGDIOBJ old = SelectObject(dc, bitmap);
  for (const RECT& clip : {RECT{0, 0, 650, 480}, RECT{600, 0, 650, 480}, RECT{0, 0, 0, 0}}) {
    Pen pen{R.right - 7, R.top};
    DrawLineColumns(dc, clip, 2, pen, 2 * state.RowsPerColumn, Line(2), state,
                    state.SelectionRange);
    EXPECT_EQ(pen.x, R.right - 7 - columns * 24) << Describe(clip);
    EXPECT_EQ(pen.y, R.top);
  }
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

TEST_F(RenderPainter, NothingIsDrawnWhileARestoreIsPending) {
  Open({"あいうえお", "かきくけこ"});
  state.RestorePending = 1;
  Repaint();
  const Capture shot(view);
  EXPECT_EQ(shot.Colors(RECT{0, 0, 650, 480}), std::set<COLORREF>{kBack});
}

TEST_F(RenderPainter, TheSideStripsTakeTheTextBackground) {
  int margins[4] = {2, 1, 2, 1};
  Attach(margins);
  SetClientSize(650, 480);
  SetDocument({"あいう"});
  R = TextRect(Ctx());
  HDC dc = GetDC(view);
  RECT all{0, 0, 650, 480};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(view, dc);
  InvalidateRect(view, nullptr, FALSE); // no erase: the strips come from the painter
  UpdateWindow(view);
  const Capture shot(view);
  EXPECT_EQ(shot.Colors(RECT{0, 0, R.left, 480}), std::set<COLORREF>{kBack});
  EXPECT_EQ(shot.Colors(RECT{R.right, 0, 650, 480}), std::set<COLORREF>{kBack});
}

} // namespace
