// Slot fonts, cell measuring and the supersampled glyph renderer: font scales, the levels'
// colour steps, reuse of the working bitmaps with identical pixels, and no GDI object left
// behind after many smoothed pages.
#include "RenderViewFixture.h"

#include <map>
#include <vector>

#include <usp10.h>

#include "DibCanvas.h"
#include "ImportPatch.h"
#include "core/layout/Gaiji.h"
#include "core/glyphs/CharacterMap.h"
#include "core/glyphs/Coverage.h"
#include "render/Fonts.h"
#include "render/Painter.h"

using namespace render_test;

namespace {

// Tests slot fonts, cell measuring and glyph smoothing by drawing onto memory canvases and reading
// the pixels back. Smoothed draws one glyph through the renderer under test, while
// ReferenceSmoothed builds the same result step by step with fresh bitmaps, so the two can be
// compared exactly. RenderSmoothing repeats the level checks on whole painted pages and counts GDI
// objects through patched imports. A font must be made at the scale of its smoothing level,
// because the glyph is drawn large and then reduced. GDI queues its drawing, so bitmap memory is
// read only after GdiFlush.
LOGFONTA FontOf(HFONT font) {
  LOGFONTA lf{};
  GetObjectA(font, sizeof(lf), &lf);
  return lf;
}

// A canvas filled with one colour, read only after the drawing queued on it is done.
class Canvas : public DibCanvas {
public:
  // The fill is flushed at once, so later direct reads of the bits can't see the memory from
  // before it.
  Canvas(int width, int height, COLORREF fill) : DibCanvas(width, height) {
    Fill(fill);
    GdiFlush();
  }
  COLORREF At(int x, int y) const {
    GdiFlush();
    return DibCanvas::At(x, y);
  }
  // Copies the whole bitmap, so comparing two canvases also catches pixels drawn outside the
  // glyph's cell.
  std::vector<uint32_t> Pixels() const {
    GdiFlush();
    return std::vector<uint32_t>(Bits(), Bits() + width() * height());
  }
};

TEST(RenderFonts, MakeFontScalesTheHeightAndSetsTheEscapement) {
  // Width, orientation and weight get values that differ from the defaults, so the checks below
  // can tell a field that is carried over from one that is reset. Only the width is expected to go
  // back to 0.
  LOGFONTA lf = FaceAt(-15);
  lf.lfWidth = 9;
  lf.lfOrientation = 120;
  lf.lfWeight = 700;
  for (int scale : {1, 2, 4}) {
    for (int escapement : {0, 2700}) {
      HFONT font = MakeFont(scale, lf, escapement);
      ASSERT_NE(font, nullptr);
      const LOGFONTA made = FontOf(font);
      EXPECT_EQ(made.lfHeight, -15 * scale);
      EXPECT_EQ(made.lfWidth, 0);
      EXPECT_EQ(made.lfEscapement, escapement);
      EXPECT_EQ(made.lfOrientation, 120);
      EXPECT_EQ(made.lfWeight, 700);
      EXPECT_EQ(made.lfCharSet, SHIFTJIS_CHARSET);
      EXPECT_STREQ(made.lfFaceName, VerticalFace());
      DeleteObject(font);
    }
  }
}

TEST(RenderFonts, MeasureCellOfTheConfiguredFacesIsTheirLineHeight) {
  // The byte strings and the Shift-JIS faces need code page 932 as the ANSI code page; under
  // another one the measures would mean nothing.
  ASSERT_EQ(GetACP(), 932u);
  // A negative height asks for the character height without the internal leading. The cell is the
  // full line height, hence 16 for -15 and 8 for -7.
  struct Case {
    int height;
    int cell;
  } cases[] = {{-15, 16}, {-7, 8}};
  for (const Case& c : cases) {
    HFONT font = MakeFont(1, FaceAt(c.height), 2700);
    EXPECT_EQ(MeasureCell(nullptr, font), c.cell) << c.height;
    HFONT upright = MakeFont(1, FaceAt(c.height), 0);
    EXPECT_EQ(MeasureCell(nullptr, upright), c.cell) << "the measure does not depend on the turn";
    DeleteObject(font);
    DeleteObject(upright);
  }
}

// Levels outside 0..2 count as the nearest valid level, for the fonts' scale as for rendering.
TEST(RenderFonts, SlotFontsAreMadeAtTheLevelsScaleAndTheCellAtScreenScale) {
  // Traced for level 2: the scale is 4, the font height -15 * 4 = -60, and the large measure
  // divided by 4 gives the cell of 16 again. Level 7 gives the same fonts, and -40 those of level
  // 0.
  struct Case {
    int level;
    int scale;
  } cases[] = {{0, 1}, {1, 2}, {2, 4}, {-1, 1}, {-40, 1}, {3, 4}, {7, 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(SlotScale(c.level), c.scale) << c.level;
    FontSlot slot{};
    slot.logFont = FaceAt(-15);
    slot.antiAlias = c.level;
    slot.cellSize = 14; // the settings value, replaced by the measure
    CreateSlotFonts(nullptr, &slot);
    ASSERT_NE(slot.rotated, nullptr);
    ASSERT_NE(slot.upright, nullptr);
    EXPECT_EQ(FontOf(slot.rotated).lfHeight, -15 * c.scale) << c.level;
    EXPECT_EQ(FontOf(slot.rotated).lfEscapement, 2700);
    EXPECT_EQ(FontOf(slot.upright).lfHeight, -15 * c.scale);
    EXPECT_EQ(FontOf(slot.upright).lfEscapement, 0);
    // The font is already enlarged, so its measure has to be divided by the scale to give screen
    // pixels.
    EXPECT_EQ(slot.cellSize, MeasureCell(nullptr, slot.rotated) / c.scale);
    EXPECT_EQ(slot.cellSize, 16) << c.level;
    EXPECT_EQ(slot.antiAlias, c.level) << "the setting itself is kept";
    DeleteSlotFonts(&slot);
    EXPECT_EQ(slot.rotated, nullptr);
    EXPECT_EQ(slot.upright, nullptr);
    DeleteSlotFonts(&slot); // nothing left to delete
  }
  // A null slot is accepted by both calls; there is nothing to check except that they return.
  CreateSlotFonts(nullptr, nullptr);
  DeleteSlotFonts(nullptr);
}

TEST(RenderFonts, CreateDib32MakesZeroedBottomUpBitmapsAndRefusesBadSizes) {
  void* bits = reinterpret_cast<void*>(1);
  HBITMAP dib = CreateDib32(16, 8, &bits);
  ASSERT_NE(dib, nullptr);
  ASSERT_NE(bits, nullptr);
  DIBSECTION ds{};
  // GetObject fills a whole DIBSECTION only for a DIB section. For an ordinary bitmap it returns
  // the smaller size of a BITMAP, so the equality also proves the kind of bitmap.
  ASSERT_EQ(GetObjectA(dib, sizeof(ds), &ds), static_cast<int>(sizeof(ds)));
  EXPECT_EQ(ds.dsBmih.biWidth, 16);
  EXPECT_EQ(ds.dsBmih.biHeight, 8) << "positive: rows bottom-up";
  EXPECT_EQ(ds.dsBmih.biBitCount, 32);
  const auto* p = static_cast<const uint8_t*>(bits);
  EXPECT_TRUE(std::all_of(p, p + 16 * 8 * 4, [](uint8_t b) { return b == 0; }));
  DeleteObject(dib);
  // Zero and negative sides are refused, and so is a size whose 100000 * 100000 * 4 bytes do not
  // fit in 32 bits.
  for (const auto& size :
       {std::pair{0, 8}, std::pair{8, 0}, std::pair{-4, 4}, std::pair{100000, 100000}}) {
    // Starts as a non-null value, so the null expected below must have been written by the failing
    // call.
    bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDib32(size.first, size.second, &bits), nullptr)
        << size.first << "x" << size.second;
    EXPECT_EQ(bits, nullptr);
  }
}

// Draws one glyph smoothed onto a canvas with the slot's font of that level, as DrawGlyph does.
bool Smoothed(Canvas& canvas, int level, int height, const char* glyph, bool turned, RECT rect,
              COLORREF fg, COLORREF bg, bool bold = false) {
  HFONT font = MakeFont(SlotScale(level), FaceAt(height), turned ? 2700 : 0);
  HGDIOBJ old = SelectObject(canvas.dc(), font);
  SetTextColor(canvas.dc(), fg);
  SetBkColor(canvas.dc(), bg);
  const int x = turned ? rect.right : rect.left;
  const bool ok =
      RenderGlyphAntialiased(nullptr, canvas.dc(), x, rect.top, ETO_CLIPPED, &rect, glyph,
                             static_cast<int>(std::strlen(glyph)), nullptr, level, bold);
  SelectObject(canvas.dc(), old);
  DeleteObject(font);
  return ok;
}

TEST(RenderFonts, OnlyTheGlyphRectangleReachesTheDevice) {
  // A turned one-byte glyph of cell 15: a 15 x 7 rectangle, bitmaps of 16 x 8 and 32 x 16.
  const COLORREF magenta = RGB(255, 0, 255);
  Canvas canvas(40, 40, magenta);
  const RECT rect{10, 12, 25, 19};
  ASSERT_TRUE(Smoothed(canvas, 1, -14, "a", true, rect, kText, kBack));
  // Counts the pixels in the rectangle that no longer have the fill colour. Outside it, a single
  // changed pixel ends the test, which would happen if the padding of the 16 x 8 bitmap were
  // copied too.
  int inside = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      const bool in = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
      if (in) {
        inside += canvas.At(x, y) != magenta;
      } else {
        ASSERT_EQ(canvas.At(x, y), magenta) << x << "," << y;
      }
    }
  }
  // All 105 pixels must have been replaced, the empty background ones included.
  EXPECT_EQ(inside, 15 * 7);
}

// A heading's glyph at smoothing 1 and 2 is struck twice as at level 0: it covers at least what the
// regular glyph covers at every pixel, and clearly more in all.
TEST(RenderFonts, ABoldGlyphIsSmoothedWithItsSecondStroke) {
  const char kanji[] = "\x8A\xBF"; // 漢
  for (int level : {1, 2}) {
    const RECT rect{0, 0, 24, 24};
    // Both canvases get the same glyph, font and rectangle, and only the bold argument differs, so
    // each pixel can be compared with its counterpart.
    Canvas regular(24, 24, kBack), bold(24, 24, kBack);
    ASSERT_TRUE(Smoothed(regular, level, -22, kanji, true, rect, kText, kBack));
    ASSERT_TRUE(Smoothed(bold, level, -22, kanji, true, rect, kText, kBack, true));
    // Ink as the distance from the background's green, which the text colour lacks.
    long inkRegular = 0, inkBold = 0;
    for (int y = 0; y < 24; ++y) {
      for (int x = 0; x < 24; ++x) {
        // Less green than the background means more ink, so a larger difference is heavier
        // coverage.
        const int r = GetGValue(kBack) - GetGValue(regular.At(x, y));
        const int b = GetGValue(kBack) - GetGValue(bold.At(x, y));
        // A pixel may be lighter by up to 2 steps of green without failing, while a real loss of
        // coverage fails.
        ASSERT_GE(b + 2, r) << "level " << level << " at " << x << "," << y;
        inkRegular += r;
        inkBold += b;
      }
    }
    EXPECT_GT(inkRegular, 0) << level;
    // The factor 23/20 asks for more than 15 percent extra: regular ink of 1000 needs bold ink
    // above 1150.
    EXPECT_GT(inkBold, inkRegular * 23 / 20) << level;
  }
}

TEST(RenderFonts, TooLargeABitmapDrawsNothingAndReportsFailure) {
  const COLORREF magenta = RGB(255, 0, 255);
  Canvas canvas(8, 8, magenta);
  // At level 2 the large bitmap would be 20000 x 20000 pixels, 1.6 billion bytes.
  EXPECT_FALSE(Smoothed(canvas, 2, -15, "a", true, RECT{0, 0, 5000, 5000}, kText, kBack));
  // Left and right are both 4, so the rectangle has no width and there is nothing to draw.
  EXPECT_FALSE(Smoothed(canvas, 2, -15, "a", true, RECT{4, 4, 4, 9}, kText, kBack));
  EXPECT_EQ(canvas.At(4, 4), magenta);
}

// Black on white at level 1: every pixel is one of the five steps (255 * (256 - m)) >> 8 for
// m = 0, 64, 128, 192, 256, and half-covered blocks give 127.
TEST(RenderFonts, LevelOneBlendsInFiveStepsAndHalfCoverageGives127) {
  Canvas canvas(64, 64, RGB(255, 0, 255));
  std::set<int> values;
  const char* glyphs[] = {"\x8a\xbf", "\x8e\x9a", "\x82\xa0", "a"};
  int left = 0;
  for (const char* g : glyphs) {
    // A two-byte character fills a 16 x 16 cell. The turned one-byte character takes 16 across but
    // only 8 down.
    const RECT rect{left, 0, left + 16, std::strlen(g) == 2 ? 16 : 8};
    ASSERT_TRUE(Smoothed(canvas, 1, -15, g, true, rect, RGB(0, 0, 0), RGB(255, 255, 255)));
    for (int y = rect.top; y < rect.bottom; ++y)
      for (int x = rect.left; x < rect.right; ++x) {
        const COLORREF c = canvas.At(x, y);
        // Black on white blends alike in all three channels, so one channel stands for the pixel.
        ASSERT_EQ(GetRValue(c), GetGValue(c));
        ASSERT_EQ(GetRValue(c), GetBValue(c));
        values.insert(GetRValue(c));
      }
    left += 16;
  }
  // For example, a quarter covered gives (255 * 192) >> 8 = 191 and three quarters (255 * 64) >> 8
  // = 63.
  for (int v : values) EXPECT_TRUE(v == 255 || v == 191 || v == 127 || v == 63 || v == 0) << v;
  // Without these two the loop above would also pass for a blank or unsmoothed result: 127 needs a
  // half-covered block and 255 an empty one.
  EXPECT_TRUE(values.count(127));
  EXPECT_TRUE(values.count(255));
}

TEST(RenderFonts, AFullyCoveredBlockIsExactlyTheTextColourAnEmptyOneTheBackground) {
  const COLORREF fg = RGB(10, 100, 200);
  const COLORREF bg = RGB(250, 240, 230);
  Canvas canvas(32, 32, RGB(255, 0, 255));
  const RECT rect{0, 0, 16, 16};
  ASSERT_TRUE(Smoothed(canvas, 2, -15, "\x81\xa1", true, rect, fg, bg)); // ■
  // The centre lies well within the black square and the corner in its margin. Both must be exact,
  // with no rounding loss at full or zero coverage.
  EXPECT_EQ(canvas.At(8, 8), fg);
  EXPECT_EQ(canvas.At(0, 0), bg);
  std::map<int, std::set<int>> channels;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const COLORREF c = canvas.At(x, y);
      channels[0].insert(GetRValue(c));
      channels[1].insert(GetGValue(c));
      channels[2].insert(GetBValue(c));
    }
  // A 4 x 4 block has 0 to 16 covered samples, so a channel can take at most 17 values.
  for (auto& [channel, set] : channels) EXPECT_LE(set.size(), 17u) << channel;
}

// The renderer as the steps describe it, with its own devices and bitmaps for every glyph and a
// per-pixel coverage loop: the reference that the reusing renderer must match byte for byte.
// `draw` puts the text at (x, 0) of the large device within the clip.
template <class Draw>
bool ReferenceSmoothed(HDC device, int x, const RECT* rect, int level, Draw draw) {
  // Colours, font and alignment are taken from the device, so the caller sets up the reference
  // just as it does the renderer.
  const COLORREF fg = GetTextColor(device);
  const COLORREF bg = GetBkColor(device);
  HGDIOBJ font = GetCurrentObject(device, OBJ_FONT);
  const int w = rect->right - rect->left;
  const int h = rect->bottom - rect->top;
  // Both sides are rounded up to even numbers: 15 x 7 becomes 16 x 8, while 16 stays 16.
  const int W = ((w + 1) / 2) * 2;
  const int H = ((h + 1) / 2) * 2;
  const int s = level == 1 ? 2 : 4;
  HDC large = CreateCompatibleDC(device);
  HDC small = CreateCompatibleDC(device);
  void* largeBits = nullptr;
  void* smallBits = nullptr;
  // Each screen pixel is represented by a block of s x s samples, so at level 2 a 16 x 16 cell
  // needs 64 x 64.
  HBITMAP largeMap = CreateDib32(s * W, s * H, &largeBits);
  HBITMAP smallMap = CreateDib32(W, H, &smallBits);
  if (!large || !small || !largeMap || !smallMap) return false;
  HGDIOBJ oldLarge = SelectObject(large, largeMap);
  HGDIOBJ oldSmall = SelectObject(small, smallMap);
  HGDIOBJ oldFont = SelectObject(large, font);
  // The large bitmap is a mask and not a picture: a covered sample has a red of 1, any other is 0.
  // The real colours come in only at the blend.
  SetTextColor(large, RGB(1, 0, 0));
  SetBkColor(large, RGB(0, 0, 0));
  // A new device context starts with default alignment, and a different one would shift the glyph
  // against its pen.
  SetTextAlign(large, GetTextAlign(device));
  const RECT clip{0, 0, s * W, s * H};
  // The pen is moved into the rectangle's own coordinates and then enlarged. For a turned glyph 15
  // wide at level 1 it lies at 15 * 2 = 30 in a bitmap 32 wide, so the padding stays on the right.
  draw(large, (x - rect->left) * s, &clip);
  SelectObject(large, oldFont);
  // The glyph may still be queued; the loop below reads the memory directly and would find it
  // empty.
  GdiFlush();
  const auto* lb = static_cast<const uint8_t*>(largeBits);
  auto* sb = static_cast<uint8_t*>(smallBits);
  for (int row = 0; row < H; ++row) {
    for (int col = 0; col < W; ++col) {
      // Takes the block whose first sample is (col * s, row * s); the last two arguments are the
      // size of the large bitmap.
      const int m = SampleCoverage(lb, s, col * s, row * s, s * W, s * H);
      // Both bitmaps store their rows bottom-up, so block row n belongs to pixel row n and no flip
      // is needed. The bytes of a pixel are in the order blue, green, red.
      uint8_t* px = sb + (row * W + col) * 4;
      px[0] = BlendChannel(GetBValue(bg), GetBValue(fg), m);
      px[1] = BlendChannel(GetGValue(bg), GetGValue(fg), m);
      px[2] = BlendChannel(GetRValue(bg), GetRValue(fg), m);
    }
  }
  // Copies w x h and not W x H, which keeps the padding column and row off the device.
  BitBlt(device, rect->left, rect->top, w, h, small, 0, 0, SRCCOPY);
  // The bitmaps are put back out of the device contexts first, so that the deletions below can
  // succeed.
  SelectObject(large, oldLarge);
  SelectObject(small, oldSmall);
  DeleteDC(large);
  DeleteDC(small);
  DeleteObject(largeMap);
  DeleteObject(smallMap);
  return true;
}

bool ReferenceGlyph(HDC device, int x, UINT options, const RECT* rect, const char* text, int length,
                    int level) {
  return ReferenceSmoothed(device, x, rect, level, [&](HDC large, int at, const RECT* clip) {
    // Draws at row 0 of the large device, whose top is the top of the rectangle, with the already
    // enlarged font.
    ExtTextOutA(large, at, 0, options, clip, text, static_cast<UINT>(length), nullptr);
  });
}

TEST(RenderFonts, ReusedBuffersGiveExactlyThePixelsOfFreshOnes) {
  struct Glyph {
    const char* text;
    bool turned;
    int height;
  } glyphs[] = {
      {"\x8a\xbf", true, -15}, {"a", true, -15}, {"1", false, -15},       {"\x82\xa9", true, -7},
      {"\x81\x42", true, -15}, {"g", true, -13}, {"\x83\x41", true, -20}, {"?", false, -7},
  };
  GlyphCache* cache = NewGlyphCache();
  ASSERT_NE(cache, nullptr);
  for (int level : {1, 2}) {
    Canvas fast(200, 40, RGB(255, 0, 255));
    Canvas fresh(200, 40, RGB(255, 0, 255));
    // Twice over, so that the second pass reuses bitmaps that still hold the first pass's glyphs.
    for (int pass = 0; pass < 2; ++pass) {
      int left = 2;
      for (const Glyph& g : glyphs) {
        HFONT measured = MakeFont(1, FaceAt(g.height), 2700);
        const int cell = MeasureCell(nullptr, measured);
        DeleteObject(measured);
        const bool two = std::strlen(g.text) == 2;
        RECT rect{left, pass * 20, left + cell, pass * 20 + cell};
        if (!two && g.turned) rect.bottom = rect.top + cell / 2;
        if (!two && !g.turned) rect.right = rect.left + cell / 2;
        const COLORREF fg = RGB(20 * left % 256, 90, 160);
        const COLORREF bg = RGB(240, 230, (7 * left) % 256);
        for (Canvas* c : {&fast, &fresh}) {
          HFONT font = MakeFont(SlotScale(level), FaceAt(g.height), g.turned ? 2700 : 0);
          HGDIOBJ old = SelectObject(c->dc(), font);
          SetTextColor(c->dc(), fg);
          SetBkColor(c->dc(), bg);
          const int x = g.turned ? rect.right : rect.left;
          const int n = static_cast<int>(std::strlen(g.text));
          if (c == &fast) {
            ASSERT_TRUE(RenderGlyphAntialiased(cache, c->dc(), x, rect.top, ETO_CLIPPED, &rect,
                                               g.text, n, nullptr, level));
          } else {
            ASSERT_TRUE(ReferenceGlyph(c->dc(), x, ETO_CLIPPED, &rect, g.text, n, level));
          }
          SelectObject(c->dc(), old);
          DeleteObject(font);
        }
        left += cell + 2;
      }
    }
    EXPECT_EQ(fast.Pixels(), fresh.Pixels()) << "level " << level;
  }
  FreeGlyphCache(cache);
}

// Paints whole pages at a given level and gathers the colours of their text cells. PaintAt
// detaches the view again after the capture, so one test can paint several levels in turn.
class RenderSmoothing : public RenderView {
protected:
  std::vector<std::set<int>> ChannelsOfCells(const Capture& shot, int columns, int units) {
    const RECT R = TextRect(Ctx());
    std::vector<std::set<int>> channels(3);
    for (int k = 0; k < columns; ++k) {
      // Columns are 24 pixels apart and the text cell is 16 wide, ending 8 pixels before the
      // column's right edge; the ruby strip in between is left out.
      const int right = R.right - k * 24 - 8;
      // A unit is half a cell, 8 pixels, so 10 units cover the first five full-width characters of
      // a column.
      for (int y = R.top; y < R.top + units * 8; ++y)
        for (int x = right - 16; x < right; ++x) {
          const COLORREF c = shot.At(x, y);
          channels[0].insert(GetRValue(c));
          channels[1].insert(GetGValue(c));
          channels[2].insert(GetBValue(c));
        }
    }
    return channels;
  }

  Capture PaintAt(int level, std::initializer_list<const char*> lines) {
    // The levels are set before Attach, so the view starts with them.
    textLevel = level;
    rubyLevel = level;
    Attach();
    SetClientSize(650, 480);
    SetDocument(lines);
    Repaint();
    Capture shot(view);
    // The capture already holds the pixels, so the view's state can go before the caller compares
    // them.
    DetachViewState(view);
    return shot;
  }
};

TEST_F(RenderSmoothing, LevelsGiveTwoFiveOrSeventeenStepsPerChannel) {
  struct Case {
    int level;
    // One more than the samples in a block: 1 + 1 = 2, 4 + 1 = 5 and 16 + 1 = 17.
    size_t most;
  } cases[] = {{0, 2}, {1, 5}, {2, 17}};
  for (const Case& c : cases) {
    const Capture shot = PaintAt(c.level, {"漢字の本文です。", "かなカナ、abc", "永遠の東京"});
    const auto channels = ChannelsOfCells(shot, 3, 10);
    for (const auto& set : channels) {
      EXPECT_LE(set.size(), c.most) << "level " << c.level;
      // The lower limit keeps a page without smoothing from passing: levels 1 and 2 must show at
      // least one step between text and background.
      EXPECT_GE(set.size(), c.level == 0 ? 2u : 3u) << "level " << c.level << " draws in steps";
    }
    if (c.level == 0) {
      // From 72 to 8 pixels left of the right edge lie exactly three text cells and the two gaps
      // between them, so the gaps must be plain background as well.
      EXPECT_EQ(shot.Colors(RECT{TextRect(Ctx()).right - 72, 16, TextRect(Ctx()).right - 8, 96}),
                (std::set<COLORREF>{kText, kBack}));
    }
  }
}

// Hand-edited levels: above 2 draws as level 2, below 0 as level 0, at the glyphs' full size.
TEST_F(RenderSmoothing, LevelsOutsideTheRangeDrawLikeTheNearestLevel) {
  const std::initializer_list<const char*> text = {"漢字《かんじ》の12と", "あいうabc"};
  const Capture two = PaintAt(2, text);
  const Capture seven = PaintAt(7, text);
  EXPECT_EQ(seven.pixels, two.pixels);
  const Capture zero = PaintAt(0, text);
  const Capture negative = PaintAt(-1, text);
  EXPECT_EQ(negative.pixels, zero.pixels);
  // Shows that the level changes the picture at all; otherwise the two equalities above would
  // prove nothing.
  EXPECT_NE(two.pixels, zero.pixels);
}

// GDI objects made and deleted through this program's imports, counted by patching its import
// table: the system's own per-process count is not available everywhere (Wine reports 0).
std::set<HANDLE> s_live;
// Limits only the recording of new objects. Deletions are always taken out of the set, where an
// unknown handle has no effect.
bool s_counting;

// Swaps one gdi32 import and returns the function that was there, which is what the caller needs
// both to forward calls and to restore the entry. When the import is not found it returns null and
// changes nothing.
template <typename F> F Patch(const char* name, F replacement) {
  void** slot = ImportSlot("gdi32.dll", name);
  if (slot == nullptr) return nullptr;
  F original = reinterpret_cast<F>(*slot);
  SetImportSlot(slot, reinterpret_cast<void*>(replacement));
  return original;
}

// The real functions, through which the counting ones forward their calls; a counting function
// that used the import itself would call itself without end.
decltype(&CreateCompatibleDC) s_createDC;
decltype(&CreateDIBSection) s_createDib;
decltype(&CreateSolidBrush) s_createBrush;
decltype(&CreateFontIndirectA) s_createFont;
decltype(&DeleteDC) s_deleteDC;
decltype(&DeleteObject) s_deleteObject;

// Records a new handle and passes it on unchanged, so it can wrap a return value. A failed
// creation gives null and is not counted.
template <typename H> H Made(H h) {
  if (h != nullptr && s_counting) s_live.insert(h);
  return h;
}
HDC WINAPI CountCreateDC(HDC dc) { return Made(s_createDC(dc)); }
HBITMAP WINAPI CountCreateDib(HDC dc, const BITMAPINFO* bi, UINT usage, void** bits, HANDLE section,
                              DWORD offset) {
  return Made(s_createDib(dc, bi, usage, bits, section, offset));
}
HBRUSH WINAPI CountCreateBrush(COLORREF c) { return Made(s_createBrush(c)); }
HFONT WINAPI CountCreateFont(const LOGFONTA* lf) { return Made(s_createFont(lf)); }
// The handle leaves the set only if the deletion worked. An object that could not be deleted, for
// instance because it was still selected, stays counted as left behind.
BOOL WINAPI CountDeleteDC(HDC dc) {
  const BOOL ok = s_deleteDC(dc);
  if (ok) s_live.erase(dc);
  return ok;
}
BOOL WINAPI CountDeleteObject(HGDIOBJ object) {
  const BOOL ok = s_deleteObject(object);
  if (ok) s_live.erase(object);
  return ok;
}

TEST_F(RenderSmoothing, AThousandSmoothedPagesLeaveNoGdiObjectBehind) {
  s_createDC = Patch("CreateCompatibleDC", &CountCreateDC);
  s_createDib = Patch("CreateDIBSection", &CountCreateDib);
  s_createBrush = Patch("CreateSolidBrush", &CountCreateBrush);
  s_createFont = Patch("CreateFontIndirectA", &CountCreateFont);
  s_deleteDC = Patch("DeleteDC", &CountDeleteDC);
  s_deleteObject = Patch("DeleteObject", &CountDeleteObject);
  // Each import must have been found, since a missed one would leave its objects uncounted.
  ASSERT_TRUE(s_createDC && s_createDib && s_createBrush && s_createFont && s_deleteDC &&
              s_deleteObject);

  // Counting starts with an empty set and before Attach, so the view's own fonts are in it and
  // their deletion can be checked at the end.
  s_live.clear();
  s_counting = true;
  // Different levels for text and ruby make one page use both scales, 4 and 2.
  textLevel = 2;
  rubyLevel = 1;
  Attach();
  SetClientSize(650, 480);
  std::vector<std::string> lines;
  for (int i = 0; i < 40; ++i)
    lines.push_back("｜吾輩《わがはい》は猫である。名前はまだ無い。12と345、\tどこで生れたか");
  SetDocument(lines);
  // The first painting creates what the renderer keeps for reuse, so the baseline is taken after
  // it and not before.
  Repaint();
  const DWORD systemCount = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  const size_t afterOne = s_live.size();
  // Four fonts and the kept devices and bitmaps of the few glyph sizes of a page.
  EXPECT_GT(afterOne, 4u);
  for (int page = 0; page < 1000; ++page) {
    // UpdateWindow makes the window paint at once. Without it the invalid areas would merge and a
    // thousand rounds could end in a single painting.
    InvalidateRect(view, nullptr, FALSE);
    UpdateWindow(view);
  }
  // Equality, not just a limit: even one object left per thousand pages fails.
  EXPECT_EQ(s_live.size(), afterOne);
  if (systemCount != 0) {
    EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), systemCount);
  }
  DetachViewState(view); // deletes the fonts, and with them the kept bitmaps
  EXPECT_TRUE(s_live.empty()) << s_live.size() << " objects left";
  s_counting = false;

  // Puts the real functions back, so later tests don't run through the counters.
  Patch("CreateCompatibleDC", s_createDC);
  Patch("CreateDIBSection", s_createDib);
  Patch("CreateSolidBrush", s_createBrush);
  Patch("CreateFontIndirectA", s_createFont);
  Patch("DeleteDC", s_deleteDC);
  Patch("DeleteObject", s_deleteObject);
}

} // namespace

// A character that code page 932 lacks goes through the wide call: a gaiji (欞), 𠮷 beyond the
// Basic Multilingual Plane and the sesame dot ﹅, each drawn as the painter draws a cell and
// compared pixel by pixel with the same glyph drawn directly with ExtTextOutW, unsmoothed and at
// level 2. 𠮷 needs a face that has it: IPAmj明朝. Its glyph goes by index; that the index is
// 𠮷's is checked against the outline the system gives for the code point itself.
TEST(RenderFonts, WideCellsDrawWhatTheWideCallDraws) {
  const char* gaijiNote = "「木＋靈」、第3水準1-86-29";
  const GaijiChar gaiji = GaijiOfNote(gaijiNote, gaijiNote + std::strlen(gaijiNote));
  ASSERT_EQ(gaiji.count, 1);
  ASSERT_EQ(gaiji.cp[0], 0x6B1Eu);
  const GaijiChar cases[] = {gaiji, GaijiChar{{0x20BB7, 0}, 1}, GaijiChar{{0xFE45, 0}, 1}};
  const COLORREF fg = RGB(20, 40, 160);
  const COLORREF bg = RGB(250, 240, 200);
  for (int level : {0, 2}) {
    FontSlot slot{};
    slot.logFont = FaceAt(-24);
    lstrcpynA(slot.logFont.lfFaceName, "@IPAmj明朝", LF_FACESIZE);
    slot.antiAlias = level;
    slot.color = fg;
    slot.background = bg;
    CreateSlotFonts(nullptr, &slot);
    ASSERT_NE(slot.rotated, nullptr);
    const int c = slot.cellSize;
    ASSERT_GT(c, 10);
    for (const GaijiChar& ch : cases) {
      SCOPED_TRACE(::testing::Message() << "level " << level << " U+" << std::hex << ch.cp[0]);
      Canvas painted(2 * c, 2 * c, RGB(255, 0, 255));
      Canvas direct(2 * c, 2 * c, RGB(255, 0, 255));
      const int x = c + 5; // the pen: the cell's top right
      const int y = 3;
      const RECT all{0, 0, 2 * c, 2 * c};
      DrawWideCell(painted.dc(), all, x, y, slot, ch);

      HGDIOBJ old = SelectObject(direct.dc(), slot.rotated);
      SetTextColor(direct.dc(), fg);
      SetBkColor(direct.dc(), bg);
      WCHAR units[2] = {static_cast<WCHAR>(ch.cp[0]), 0};
      UINT options = 0;
      if (ch.cp[0] >= 0x10000) {
        WideCell cell;
        ASSERT_TRUE(MakeWideCell(nullptr, direct.dc(), ch.cp, ch.count, &cell))
            << "IPAmj明朝 has U+20BB7";
        ASSERT_EQ(cell.options, static_cast<UINT>(ETO_GLYPH_INDEX));
        // Uniscribe shapes the surrogate pair itself: its glyph is the one drawn by index.
        const WCHAR pair[2] = {static_cast<WCHAR>(0xD800 + ((ch.cp[0] - 0x10000) >> 10)),
                               static_cast<WCHAR>(0xDC00 + ((ch.cp[0] - 0x10000) & 0x3FF))};
        SCRIPT_CACHE cache = nullptr;
        SCRIPT_ITEM items[3];
        int itemCount = 0;
        ASSERT_EQ(ScriptItemize(pair, 2, 2, nullptr, nullptr, items, &itemCount), S_OK);
        WORD shaped[4] = {};
        WORD clusters[2] = {};
        SCRIPT_VISATTR attributes[4];
        int glyphCount = 0;
        ASSERT_EQ(ScriptShape(direct.dc(), &cache, pair, 2, 4, &items[0].a, shaped, clusters,
                              attributes, &glyphCount),
                  S_OK);
        ScriptFreeCache(&cache);
        ASSERT_EQ(glyphCount, 1);
        EXPECT_EQ(cell.units[0], shaped[0]) << "the glyph drawn by index is the code point's";
        units[0] = cell.units[0];
        options = ETO_GLYPH_INDEX;
      }
      const RECT rect{x - 1 - c, y, x - 1, y + c};
      if (level == 0) {
        ExtTextOutW(direct.dc(), x - 1, y, ETO_CLIPPED | ETO_OPAQUE | options, &rect, units, 1,
                    nullptr);
      } else {
        ASSERT_TRUE(ReferenceSmoothed(direct.dc(), x - 1, &rect, level,
                                      [&](HDC large, int at, const RECT* clip) {
                                        ExtTextOutW(large, at, 0, ETO_CLIPPED | options, clip,
                                                    units, 1, nullptr);
                                      }));
      }
      SelectObject(direct.dc(), old);
      EXPECT_EQ(painted.Pixels(), direct.Pixels());
      // Not two empty cells: the glyph has ink of the text colour's share.
      int ink = 0;
      for (int py = rect.top; py < rect.bottom; ++py)
        for (int px = rect.left; px < rect.right; ++px) ink += painted.At(px, py) != bg;
      EXPECT_GT(ink, c / 2);
    }
    DeleteSlotFonts(&slot);
  }
}

// A character no installed face has (U+9FFF, U+3134A) draws 〓 in its place, as the narrow path
// draws it.
TEST(RenderFonts, ACharacterNoFaceHasDrawsGeta) {
  FontSlot slot{};
  slot.logFont = FaceAt(-24); // IPA明朝
  slot.color = RGB(0, 0, 0);
  slot.background = RGB(255, 255, 255);
  CreateSlotFonts(nullptr, &slot);
  const int c = slot.cellSize;
  for (char32_t cp : {U'\x9FFF', U'\x3134A'}) {
    SCOPED_TRACE(::testing::Message() << "U+" << std::hex << static_cast<uint32_t>(cp));
    Canvas painted(2 * c, 2 * c, RGB(255, 0, 255));
    Canvas geta(2 * c, 2 * c, RGB(255, 0, 255));
    const RECT all{0, 0, 2 * c, 2 * c};
    DrawWideCell(painted.dc(), all, c + 5, 3, slot, GaijiChar{{cp, 0}, 1});
    HGDIOBJ old = SelectObject(geta.dc(), slot.rotated);
    SetTextColor(geta.dc(), slot.color);
    SetBkColor(geta.dc(), slot.background);
    const RECT rect{c + 4 - c, 3, c + 4, 3 + c};
    ExtTextOutA(geta.dc(), c + 4, 3, ETO_CLIPPED | ETO_OPAQUE, &rect, "\x81\xAC", 2, nullptr);
    SelectObject(geta.dc(), old);
    EXPECT_EQ(painted.Pixels(), geta.Pixels());
  }
  EXPECT_TRUE(slot.fallback.made) << "the fallback faces were looked for";
  DeleteSlotFonts(&slot);
  EXPECT_EQ(slot.fallback.count, 0);
  EXPECT_FALSE(slot.fallback.made);
}

namespace {

// The glyph of cp in the face of `font`, read from its cmap; 0 when the face lacks it.
uint16_t GlyphInFace(HFONT font, char32_t cp) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  constexpr DWORD kCmap = 0x70616D63;
  std::vector<uint8_t> table;
  const DWORD size = GetFontData(dc, kCmap, 0, nullptr, 0);
  if (size != GDI_ERROR && size > 0) {
    table.resize(size);
    if (GetFontData(dc, kCmap, 0, table.data(), size) != size) table.clear();
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  return GlyphOfCodePoint(table.data(), table.size(), cp);
}

} // namespace

// A gaiji the text face (IPA明朝) lacks and IPAmj明朝 has is drawn from IPAmj明朝 at the text
// face's size and orientation: exactly as a slot of that face draws it, and not 〓.
TEST(RenderFonts, ACharacterTheTextFaceLacksIsDrawnFromTheFallbackFace) {
  const COLORREF fg = RGB(20, 40, 160);
  const COLORREF bg = RGB(250, 240, 200);
  for (int level : {0, 2}) {
    FontSlot text{};
    text.logFont = FaceAt(-24);
    text.antiAlias = level;
    text.color = fg;
    text.background = bg;
    FontSlot mj = text;
    lstrcpynA(mj.logFont.lfFaceName, "@IPAmj明朝", LF_FACESIZE);
    CreateSlotFonts(nullptr, &text);
    CreateSlotFonts(nullptr, &mj);
    mj.cellSize = text.cellSize; // the cell is the text face's; the font's size is the same
    const int c = text.cellSize;
    const RECT all{0, 0, 2 * c, 2 * c};
    for (char32_t cp : {U'\x59CA', U'\x39B8', U'\x20BB7'}) { // 姊, 㦸, 𠮷
      SCOPED_TRACE(::testing::Message()
                   << "level " << level << " U+" << std::hex << static_cast<uint32_t>(cp));
      ASSERT_EQ(GlyphInFace(text.rotated, cp), 0) << "the text face lacks it";
      ASSERT_NE(GlyphInFace(mj.rotated, cp), 0) << "IPAmj明朝 has it";
      Canvas painted(2 * c, 2 * c, RGB(255, 0, 255));
      Canvas direct(2 * c, 2 * c, RGB(255, 0, 255));
      Canvas geta(2 * c, 2 * c, RGB(255, 0, 255));
      DrawWideCell(painted.dc(), all, c + 5, 3, text, GaijiChar{{cp, 0}, 1});
      DrawWideCell(direct.dc(), all, c + 5, 3, mj, GaijiChar{{cp, 0}, 1});
      DrawWideCell(geta.dc(), all, c + 5, 3, text, GaijiChar{{0x3013, 0}, 1});
      EXPECT_EQ(painted.Pixels(), direct.Pixels());
      EXPECT_NE(painted.Pixels(), geta.Pixels());
    }
    EXPECT_GE(text.fallback.count, 1);
    const int made = text.fallback.count;
    DrawWideCell(Canvas(8, 8, bg).dc(), RECT{0, 0, 8, 8}, 8, 0, text, GaijiChar{{0x59CA, 0}, 1});
    EXPECT_EQ(text.fallback.count, made) << "made once per font change";
    DeleteSlotFonts(&text);
    DeleteSlotFonts(&mj);
  }
}
