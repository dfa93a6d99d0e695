// Pictures decoded by the system's image library, from pictures made here: their pixels, the
// hostile ones refused (a 20,000 x 20,000 PNG, a PNG bomb, a truncated JPEG), the files read
// from the text's archive or folder and nowhere else, and the cache's memory bound.
#include <gtest/gtest.h>

#include <windows.h>
#include <wincodec.h>

#include <string>
#include <vector>

#include "render/PictureCache.h"
#include "core/layout/ColumnMap.h"
#include "system/PictureDecoder.h"
#include "RenderViewFixture.h"
#include "ScratchFolder.h"
#include "tests/unit/PictureMaker.h"
#include "tests/unit/ZipWriter.h"

namespace {

using picturemaker::Bytes;

// A JPEG of w x h in two halves (left `left`, right `right`), encoded by WIC itself.
Bytes EncodeJpeg(UINT w, UINT h, uint32_t left, uint32_t right) {
  Bytes out;
  IWICImagingFactory* factory = nullptr;
  CoInitialize(nullptr);
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IWICImagingFactory, reinterpret_cast<void**>(&factory))))
    return out;
  IStream* memory = nullptr;
  CreateStreamOnHGlobal(nullptr, TRUE, &memory);
  IWICBitmapEncoder* encoder = nullptr;
  IWICBitmapFrameEncode* frame = nullptr;
  factory->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, &encoder);
  encoder->Initialize(memory, WICBitmapEncoderNoCache);
  encoder->CreateNewFrame(&frame, nullptr);
  frame->Initialize(nullptr);
  frame->SetSize(w, h);
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  frame->SetPixelFormat(&format);
  std::vector<BYTE> pixels(static_cast<size_t>(w) * h * 3);
  for (UINT y = 0; y < h; ++y)
    for (UINT x = 0; x < w; ++x) {
      const uint32_t c = x < w / 2 ? left : right;
      BYTE* p = &pixels[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = static_cast<BYTE>(c);
      p[1] = static_cast<BYTE>(c >> 8);
      p[2] = static_cast<BYTE>(c >> 16);
    }
  frame->WritePixels(h, w * 3, static_cast<UINT>(pixels.size()), pixels.data());
  frame->Commit();
  encoder->Commit();
  HGLOBAL global = nullptr;
  GetHGlobalFromStream(memory, &global);
  const SIZE_T n = GlobalSize(global);
  const BYTE* p = static_cast<const BYTE*>(GlobalLock(global));
  STATSTG stat{};
  memory->Stat(&stat, STATFLAG_NONAME);
  out.assign(p, p + std::min<SIZE_T>(n, static_cast<SIZE_T>(stat.cbSize.QuadPart)));
  GlobalUnlock(global);
  frame->Release();
  encoder->Release();
  memory->Release();
  factory->Release();
  return out;
}

bool Near(uint32_t pixel, uint32_t rgb, int tolerance) {
  for (int shift = 0; shift <= 16; shift += 8) {
    const int a = static_cast<int>((pixel >> shift) & 0xFF), b = static_cast<int>((rgb >> shift) & 0xFF);
    if (a - b > tolerance || b - a > tolerance) return false;
  }
  return true;
}

TEST(PictureDecoder, PngGifAndJpegDecodeToTheirPixels) {
  const Bytes png = picturemaker::Png(30, 20, [](uint32_t x, uint32_t y) {
    return y < 10 ? 0xFF0000u : (x < 15 ? 0x00FF00u : 0x0000FFu);
  });
  DecodedPicture p;
  ASSERT_EQ(DecodePicture(png.data(), png.size(), &p), DecodeStatus::Ok);
  EXPECT_EQ(p.width, 30u);
  EXPECT_EQ(p.height, 20u);
  EXPECT_EQ(p.pixels[0], 0xFFFF0000u);
  EXPECT_EQ(p.pixels[15 * 30 + 2], 0xFF00FF00u);
  EXPECT_EQ(p.pixels[19 * 30 + 29], 0xFF0000FFu);
  FreeDecodedPicture(p);
  EXPECT_EQ(p.pixels, nullptr);

  const Bytes gif = picturemaker::SolidGif(12, 7, 0xCC3300);
  ASSERT_EQ(DecodePicture(gif.data(), gif.size(), &p), DecodeStatus::Ok);
  EXPECT_EQ(p.width, 12u);
  EXPECT_EQ(p.height, 7u);
  EXPECT_EQ(p.pixels[6 * 12 + 11] & 0xFFFFFF, 0xCC3300u);
  FreeDecodedPicture(p);

  const Bytes jpeg = EncodeJpeg(64, 32, 0xFF0000, 0x0000FF);
  ASSERT_GT(jpeg.size(), 100u);
  ASSERT_EQ(DecodePicture(jpeg.data(), jpeg.size(), &p), DecodeStatus::Ok);
  EXPECT_EQ(p.width, 64u);
  EXPECT_EQ(p.height, 32u);
  EXPECT_TRUE(Near(p.pixels[16 * 64 + 8], 0xFF0000, 40)) << std::hex << p.pixels[16 * 64 + 8];
  EXPECT_TRUE(Near(p.pixels[16 * 64 + 56], 0x0000FF, 40)) << std::hex << p.pixels[16 * 64 + 56];
  FreeDecodedPicture(p);
}

TEST(PictureDecoder, HostilePicturesAreRefused) {
  const Bytes jpeg = EncodeJpeg(64, 32, 0x808080, 0x404040);
  ASSERT_GT(jpeg.size(), 100u);
  // A PNG bomb: 20,000 x 20,000 declared, a few rows of zeros held; and one whose rows stop
  // short of its declared height within the limit.
  const Bytes huge = picturemaker::Png(20000, 20000, [](uint32_t, uint32_t) { return 0u; }, 4);
  const Bytes short_rows = picturemaker::Png(200, 200, [](uint32_t, uint32_t) { return 0u; }, 3);
  Bytes bigGif = picturemaker::SolidGif(4, 4, 0);
  bigGif[6] = bigGif[7] = bigGif[8] = bigGif[9] = 0xFF;
  Bytes garbage(4000, 0x5A);
  garbage[0] = 0x89;
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"a 20000 x 20000 png", huge},
      {"a png whose rows stop short", short_rows},
      {"a truncated jpeg", Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2))},
      {"a jpeg without its end", Bytes(jpeg.begin(), jpeg.end() - 2)},
      {"a gif of 65535 x 65535", bigGif},
      {"not a picture", garbage},
      {"nothing", Bytes{}},
  };
  for (const Case& c : cases) {
    DecodedPicture p;
    EXPECT_EQ(DecodePicture(c.bytes.data(), c.bytes.size(), &p), DecodeStatus::Refused) << c.what;
    EXPECT_EQ(p.pixels, nullptr) << c.what;
  }
}

// A scratch folder of the test's own.
struct Scratch : ScratchFolder {
  Scratch() : ScratchFolder("pictures") {}
};

std::string Read(const std::string& document, const char* name) {
  size_t size = 0;
  unsigned char* bytes = ReadPictureFile(document.c_str(), name, &size);
  if (!bytes) return "none";
  std::string s(reinterpret_cast<char*>(bytes), size);
  HeapFree(GetProcessHeap(), 0, bytes);
  return s;
}

TEST(PictureDecoder, FilesAreReadFromTheTextsArchiveOrFolderOnly) {
  Scratch scratch;
  const std::string text = scratch.Write("novel.txt", Bytes{'a'});
  scratch.Write("fig01.png", Bytes{'o', 'n', 'e'});
  const zipwriter::Archive zip =
      zipwriter::Build({{"novel/novel.txt", "text"}, {"novel/fig01.png", "zipped"}});
  const std::string archive = scratch.Write("novel.zip", zip.bytes);
  EXPECT_EQ(Read(text, "fig01.png"), "one");
  EXPECT_EQ(Read(archive, "fig01.png"), "zipped");
  // An archive holds only what it holds: not the file beside it.
  EXPECT_EQ(Read(archive, "novel.txt"), "text");
  EXPECT_EQ(Read(archive, "fig02.png"), "none");
  EXPECT_EQ(Read(text, "fig02.png"), "none");
  EXPECT_EQ(Read("", "fig01.png"), "none");
  EXPECT_EQ(Read(text, ""), "none");
}

TEST(PictureCacheTest, PicturesStayWithinTheBoundAndDecodeOnceWhileCached) {
  Scratch scratch;
  const std::string text = scratch.Write("novel.txt", Bytes{'a'});
  // Four pictures of 100 x 100 (40,000 bytes decoded each) in a cache of 100,000 bytes.
  const char* names[] = {"a.png", "b.png", "c.png", "d.png"};
  const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0x808080};
  for (int i = 0; i < 4; ++i) scratch.Write(names[i], picturemaker::SolidPng(100, 100, colours[i]));
  scratch.Write("huge.png", picturemaker::Png(20000, 20000, [](uint32_t, uint32_t) { return 0u; }, 2));
  Bytes cut = picturemaker::SolidPng(10, 10, 0);
  cut.resize(cut.size() - 20);
  scratch.Write("cut.png", cut);
  PictureCache* cache = NewPictureCache(100000);
  ASSERT_NE(cache, nullptr);
  SIZE size{};
  const uint32_t* pixels = CachedPicture(cache, text.c_str(), "a.png", 10, 10, RGB(255, 255, 255), &size);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(size.cx, 100);
  EXPECT_EQ(size.cy, 100);
  EXPECT_EQ(pixels[55], 0xFF0000u);
  // Asked again, at the same size or another, it is not decoded again.
  EXPECT_NE(CachedPicture(cache, text.c_str(), "a.png", 10, 10, RGB(255, 255, 255), nullptr), nullptr);
  EXPECT_NE(CachedPicture(cache, text.c_str(), "a.png", 20, 20, RGB(255, 255, 255), nullptr), nullptr);
  EXPECT_EQ(PictureCacheState(cache).decodes, 1);
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 4; ++i) {
      EXPECT_NE(CachedPicture(cache, text.c_str(), names[i], 50, 50, RGB(0, 0, 0), nullptr), nullptr)
          << names[i];
      EXPECT_LE(PictureCacheState(cache).bytes, 100000u);
    }
  // Two fit with their scaled copies: each of the eight asks after the first decoded again.
  const int decodes = PictureCacheState(cache).decodes;
  EXPECT_GE(decodes, 5);
  EXPECT_NE(CachedPicture(cache, text.c_str(), "d.png", 50, 50, RGB(0, 0, 0), nullptr), nullptr);
  EXPECT_EQ(PictureCacheState(cache).decodes, decodes); // the last one stays
  // Pictures that cannot be shown are remembered as such, not read again.
  for (const char* bad : {"huge.png", "cut.png", "missing.png"}) {
    EXPECT_EQ(CachedPicture(cache, text.c_str(), bad, 10, 10, RGB(0, 0, 0), nullptr), nullptr) << bad;
    const int before = PictureCacheState(cache).decodes;
    EXPECT_FALSE(CachedPictureSize(cache, text.c_str(), bad, &size)) << bad;
    EXPECT_EQ(PictureCacheState(cache).decodes, before) << bad;
  }
  // A picture larger than the whole bound is not shown, and evicts nothing for it.
  EXPECT_EQ(PictureCacheBytes(64), 64u << 20);
  EXPECT_EQ(PictureCacheBytes(0), 8u << 20);
  EXPECT_EQ(PictureCacheBytes(1 << 30), 1024u << 20);
  PictureCache* tiny = NewPictureCache(1000);
  EXPECT_EQ(CachedPicture(tiny, text.c_str(), "a.png", 10, 10, RGB(0, 0, 0), nullptr), nullptr);
  EXPECT_EQ(PictureCacheState(tiny).bytes, 0u);
  FreePictureCache(tiny);
  FreePictureCache(cache);
  EXPECT_EQ(cache, nullptr);
}

// The painter's pictures in the real view, cells t = 16 and r = 8 (columns 24 apart): the
// pictures are in the text's folder, a scratch folder of the test's.
class PicturePainter : public render_test::RenderView {
protected:
  Scratch scratch;
  RECT R{};

  void Open(const std::vector<std::string>& lines) {
    state.PictureCache = 16;
    Attach();
    SetClientSize(650, 480);
    const std::string text = scratch.Write("novel.txt", Bytes{'a'});
    lstrcpynA(state.FilePath, text.c_str(), kPathBufferSize);
    SetDocument(lines);
    R = TextRect(Ctx());
    Repaint();
  }
  // The text cell of column k (from the right): its left and right.
  int CellRight(int k) const { return R.right - k * 24 - 8; }
};

COLORREF Rgb(uint32_t rgb) { return RGB(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF); }

TEST_F(PicturePainter, PicturesStandInTheirCellAndColumnsAndAFrameWhereThereIsNone) {
  const uint32_t green = 0x007800, red = 0xC81E1E, blue = 0x1E1EC8;
  scratch.Write("g.png", picturemaker::SolidPng(32, 29, green));
  scratch.Write("f.png", picturemaker::Png(120, 80, [=](uint32_t x, uint32_t) {
                  return x < 60 ? red : blue;
                }));
  Open({"木の［＃「凹」の上下反転（g.png、横32×縦29）入る］形",
        "［＃「赤と青」のキャプション付きの図（f.png、横120×縦80）入る］",
        "［＃挿絵（missing.png、横60×縦90）入る］", "後"});
  const render_test::Capture shot(view);
  const RECT all{R.left, R.top, R.right, R.bottom};
  // The small picture in the third cell of the first column, 32 x 29 fitted to 16 x 15.
  const RECT g = shot.Box(all, [&](COLORREF c) { return c == Rgb(green); });
  EXPECT_TRUE(render_test::SameRect(
      g, RECT{CellRight(0) - 16, R.top + 32, CellRight(0), R.top + 47}))
      << render_test::Describe(g);
  // The figure from the second column: (120 + 8) / 24 gives six columns and one for the
  // caption; the picture at its declared size, centred in its columns' text cells and the ruby
  // strips between them, and down the column.
  const int height = 2 * state.RowsPerColumn * 8;
  const int top = R.top + (height - 80) / 2;
  const int left = CellRight(1) + 8 - 6 * 24 + (6 * 24 - 8 - 120) / 2;
  const RECT r = shot.Box(all, [&](COLORREF c) { return c == Rgb(red); });
  const RECT b = shot.Box(all, [&](COLORREF c) { return c == Rgb(blue); });
  EXPECT_TRUE(render_test::SameRect(r, RECT{left, top, left + 60, top + 80}))
      << render_test::Describe(r);
  EXPECT_TRUE(render_test::SameRect(b, RECT{left + 60, top, left + 120, top + 80}))
      << render_test::Describe(b);
  // Its caption, in the ruby font in the seventh column from the picture's top.
  const RECT captionCell{CellRight(7) - 16, top, CellRight(7), top + 40};
  const RECT ink = shot.Box(captionCell, [](COLORREF c) { return c == render_test::kText; });
  EXPECT_GT(ink.right - ink.left, 2) << render_test::Describe(ink);
  EXPECT_LE(ink.right - ink.left, 8) << "drawn in the ruby font";
  // Nothing of the text in the figure's columns but the picture.
  const RECT columns{CellRight(6) - 16, R.top, CellRight(1), R.bottom};
  for (COLORREF c : shot.Colors(columns))
    EXPECT_TRUE(c == render_test::kBack || c == Rgb(red) || c == Rgb(blue)) << std::hex << c;
  // The missing picture from the ninth column: a frame of 60 x 90 in three columns, centred,
  // 図 inside it; the text after it begins in the twelfth.
  const int frameLeft = CellRight(8) + 8 - 3 * 24 + (3 * 24 - 8 - 60) / 2;
  const int frameTop = R.top + (height - 90) / 2;
  const RECT frameArea{CellRight(10) - 16, R.top, CellRight(8), R.bottom};
  const RECT frame = shot.Box(frameArea, [](COLORREF c) { return c == render_test::kText; });
  EXPECT_TRUE(render_test::SameRect(frame, RECT{frameLeft, frameTop, frameLeft + 60, frameTop + 90}))
      << render_test::Describe(frame);
  for (int y = frameTop; y < frameTop + 90; ++y) {
    EXPECT_EQ(shot.At(frameLeft, y), render_test::kText) << y;
    EXPECT_EQ(shot.At(frameLeft + 59, y), render_test::kText) << y;
  }
  const RECT label = shot.Box(RECT{frameLeft + 1, frameTop + 1, frameLeft + 59, frameTop + 89},
                              [](COLORREF c) { return c == render_test::kText; });
  EXPECT_GT(label.bottom - label.top, 2) << "図 stands in the frame";
  EXPECT_GT(label.top, frameTop + 30) << "down its middle";
  const RECT after = shot.Box(RECT{CellRight(11) - 16, R.top, CellRight(11), R.top + 16},
                              [](COLORREF c) { return c == render_test::kText; });
  EXPECT_GT(after.right - after.left, 4) << "後 in the twelfth column";
}

TEST_F(PicturePainter, AZoomCountsAFigureAgainAndDrawsItLarger) {
  scratch.Write("f.png", picturemaker::SolidPng(40, 40, 0x00C000));
  Open({"［＃挿絵（f.png、横40×縦40）入る］", "後"});
  EXPECT_EQ(ColumnsOfLine(state.Lines, state.Columns, Line(1)), 2); // (40 + 8) / 24
  const render_test::Capture before(view);
  const RECT all{R.left, R.top, R.right, R.bottom};
  const RECT small = before.Box(all, [](COLORREF c) { return c == RGB(0, 0xC0, 0); });
  EXPECT_EQ(small.right - small.left, 40);
  // Cells of 32 and 16, as two zoom steps of the fonts would measure: twice as large.
  state.TextFont.cellSize = 32;
  state.RubyFont.cellSize = 16;
  state.RowsPerColumn = -1;
  RelayoutView(Ctx());
  EXPECT_EQ(ColumnsOfLine(state.Lines, state.Columns, Line(1)), 2); // (80 + 16) / 48
  Repaint();
  const render_test::Capture after(view);
  const RECT large = after.Box(all, [](COLORREF c) { return c == RGB(0, 0xC0, 0); });
  EXPECT_EQ(large.right - large.left, 80) << render_test::Describe(large);
  EXPECT_EQ(large.bottom - large.top, 80);
  EXPECT_EQ(PictureCacheState(state.Pictures).decodes, 1) << "decoded once, scaled twice";
  EXPECT_EQ(PictureCacheState(state.Pictures).limit, 16u << 20) << "the PictureCache setting";
}

} // namespace
