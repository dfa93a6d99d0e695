// The notes that place pictures, the room a figure takes at several heights and zooms, and the
// walk over lines that hold them.
#include <gtest/gtest.h>

#include <string>

#include "Cp932.h"
#include "LayoutFixture.h"
#include "core/layout/Figures.h"

namespace {

TEST(FiguresTest, PictureNotesAreRecognisedAndOthersRefused) {
  struct Case {
    const char* note; // UTF-8
    const char* name; // null: not a picture's note
    const char* caption;
    int width, height;
  } cases[] = {
      {"［＃挿絵（fig4711_02.png、横400×縦600）入る］", "fig4711_02.png", "", 400, 600},
      {"［＃「両国橋畔燈籠之図（風俗画報所載）」のキャプション付きの図（fig47736_01.png、横450×縦321）入る］",
       "fig47736_01.png", "両国橋畔燈籠之図（風俗画報所載）", 450, 321},
      {"［＃「凹」の上下反転（fig46247_07.png、横32×縦29）入る］", "fig46247_07.png", "凹", 32, 29},
      {"［＃写真（photo.JPG、横１２０×縦８０）入る］", "photo.JPG", "", 120, 80},
      {"［＃図（sub/fig01.gif、横10×縦10）入る］", "sub/fig01.gif", "", 10, 10},
      {"［＃図（a、b.png、横10×縦10）入る］", "a、b.png", "", 10, 10},
      {"［＃図（fig01.bmp、横10×縦10）入る］", nullptr, nullptr, 0, 0},
      {"［＃図（fig01.png、横0×縦10）入る］", nullptr, nullptr, 0, 0},
      {"［＃図（fig01.png、横99999×縦10）入る］", nullptr, nullptr, 0, 0},
      {"［＃図（fig01.png、横10×縦）入る］", nullptr, nullptr, 0, 0},
      {"［＃図（fig01.png、縦10×横10）入る］", nullptr, nullptr, 0, 0},
      {"［＃図（fig01.png、横10×縦10）］", nullptr, nullptr, 0, 0},
      {"［＃図（fig01.png）入る］", nullptr, nullptr, 0, 0},
      {"［＃「図」は中見出し］", nullptr, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    const std::string line = "前" + std::string(c.note) + "後";
    const std::string s = Sjis(line);
    const std::string note = Sjis(c.note);
    const int32_t begin = 2, end = 2 + static_cast<int32_t>(note.size());
    FigureNote f{};
    const bool ok = ReadFigureNote(s.c_str(), begin, end, &f);
    ASSERT_EQ(ok, c.name != nullptr) << c.note;
    if (!ok) continue;
    EXPECT_EQ(s.substr(f.nameBegin, f.nameEnd - f.nameBegin), Sjis(c.name)) << c.note;
    const std::string caption =
        f.captionBegin < 0 ? "" : s.substr(f.captionBegin, f.captionEnd - f.captionBegin);
    EXPECT_EQ(caption, Sjis(c.caption)) << c.note;
    EXPECT_EQ(f.width, c.width) << c.note;
    EXPECT_EQ(f.height, c.height) << c.note;
  }
}

TEST(FiguresTest, AFigureTakesTheColumnsItsScaledWidthNeeds) {
  struct Case {
    int width, height; // declared
    bool caption;
    int cell, pitch, columnHeight;
    int columns, drawnWidth, drawnHeight;
  } cases[] = {
      // At the base cell a picture that fits is drawn at its declared size, its width and the
      // 8-pixel ruby strip in columns of 24: (450 + 8) / 24 = 19.1.
      {450, 321, false, 16, 24, 640, 20, 450, 321},
      {450, 321, true, 16, 24, 640, 21, 450, 321},
      {40, 40, false, 16, 24, 640, 2, 40, 40},
      {41, 40, false, 16, 24, 640, 3, 41, 40},
      // Higher than the column: shrunk to its height, the width with it.
      {400, 600, false, 16, 24, 300, 9, 200, 300},
      // Zoomed in twice (cell 32): twice the declared size while it fits.
      {450, 321, false, 32, 48, 1000, 20, 900, 642},
      {450, 321, false, 32, 48, 321, 10, 450, 321},
      // Zoomed out (cell 8): half, never enlarged to fill the column.
      {400, 600, false, 8, 12, 2000, 17, 200, 300},
      // A long strip is narrowed to the most columns a figure may take.
      {60000, 10, false, 16, 24, 640, kMaxFigureColumns, kMaxFigureColumns * 24 - 8, 1},
      {1, 1, false, 16, 24, 640, 1, 1, 1},
  };
  for (const Case& c : cases) {
    FigureNote f{0, 0, c.caption ? 0 : -1, c.caption ? 1 : -1, c.width, c.height};
    const FigureBox box = FigureBoxOf(f, c.cell, c.pitch, c.columnHeight);
    EXPECT_EQ(box.columns, c.columns) << c.width << "x" << c.height << " at " << c.cell;
    EXPECT_EQ(box.pictureColumns, c.columns - (c.caption ? 1 : 0));
    EXPECT_EQ(box.width, c.drawnWidth) << c.width << "x" << c.height << " at " << c.cell;
    EXPECT_EQ(box.height, c.drawnHeight) << c.width << "x" << c.height << " at " << c.cell;
  }
}

// The columns of a line with notes on, at a column of `rows` cells, cells of `cell` pixels.
int Columns(const std::string& utf8, int rows, int cell = 16) {
  LayoutParams params{2 * rows, 4, DefaultStartSet().c_str(), DefaultEndSet().c_str()};
  params.notes = true;
  params.cellPixels = cell;
  params.pitchPixels = cell + cell / 2;
  const ColumnLayout layout = MakeLayout(params);
  const std::string s = Sjis(utf8);
  return CountColumns(layout, s.c_str());
}

// The walk's items: for each column, what stands in it ("字" text, "P" a small picture, "F0" the
// first column of a figure).
std::string Items(const std::string& utf8, int rows) {
  LayoutParams params{2 * rows, 4, DefaultStartSet().c_str(), DefaultEndSet().c_str()};
  params.notes = true;
  params.cellPixels = 16;
  params.pitchPixels = 24;
  const ColumnLayout layout = MakeLayout(params);
  const std::string s = Sjis(utf8);
  ColumnWalk w;
  LineNotes notes;
  StartLineWalk(w, layout, s.c_str(), 0, notes);
  std::string out;
  while (StepColumnWalk(w)) {
    if (w.broke) out += "|";
    if (!w.placed) continue;
    if (w.kind == WalkItem::Picture)
      out += "P";
    else if (w.kind == WalkItem::Figure)
      out += "F" + std::to_string(w.part);
    else
      out += "t";
  }
  return out;
}

TEST(FiguresTest, TheWalkGivesPicturesACellAndFiguresTheirOwnColumns) {
  const std::string small = "［＃「凹」の上下反転（fig46247_07.png、横32×縦29）入る］";
  const std::string figure = "［＃挿絵（fig4711_02.png、横40×縦40）入る］"; // two columns of 24
  const std::string captioned =
      "［＃「第１表」のキャプション付きの図（fig52232_01.png、横40×縦40）入る］";
  struct Case {
    std::string line;
    int rows;
    std::string items;
  } cases[] = {
      {"木の" + small + "形", 10, "ttPt"},
      {"木の" + small + "形", 3, "ttP|t"},
      {"木の" + small + "形", 2, "tt|Pt"},
      {figure, 10, "F0|F1"},
      {"前" + figure + "後", 10, "t|F0|F1|t"},
      {"前" + captioned + "後", 10, "t|F0|F1|F2|t"},
      // 。 may not begin a column, but a figure ends the column before the text after it.
      {figure + "。", 10, "F0|F1|t"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Items(c.line, c.rows), c.items) << c.line;
    int columns = 1;
    for (char ch : c.items) columns += ch == '|';
    EXPECT_EQ(Columns(c.line, c.rows), columns) << c.line;
  }
  // The counts follow the cell: the 450 x 321 figure of a 20-cell column at three zooms.
  const std::string big = "［＃挿絵（fig.png、横450×縦321）入る］";
  EXPECT_EQ(Columns(big, 21, 16), 20);  // 336 pixels high: (450 + 8) / 24
  EXPECT_EQ(Columns(big, 41, 32), 20);  // twice as large, columns twice as wide
  EXPECT_EQ(Columns(big, 10, 16), 10);  // 160 pixels high: shrunk to 224 x 160
  EXPECT_EQ(Columns(big, 21, 8), 20);   // half the size and 12-pixel columns
  EXPECT_EQ(Columns(big, 10, 8), 10);   // and shrunk to 80 pixels high
}

} // namespace
