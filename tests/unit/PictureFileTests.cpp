// Picture names from notes, the structural check of the pictures the notes name, and finding a
// picture among an archive's entries by the end of its name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/document/ZipArchive.h"
#include "core/pictures/PictureFile.h"
#include "core/pictures/PictureScale.h"
#include "PictureMaker.h"
#include "ZipWriter.h"

namespace {

using picturemaker::Bytes;

TEST(PictureFileTest, NamesAreTakenByTheirLastComponent) {
  struct Case {
    std::string given;
    const char* name; // null: refused
  } cases[] = {
      {"fig47736_01.png", "fig47736_01.png"},
      {"FIG01.PNG", "FIG01.PNG"},
      {"photo.jpeg", "photo.jpeg"},
      {"a.jpg", "a.jpg"},
      {"anim.GIF", "anim.GIF"},
      {"../../secret/fig01.png", "fig01.png"},
      {"..\\..\\fig01.png", "fig01.png"},
      {"C:\\Windows\\fig01.png", "fig01.png"},
      {"sub/dir/fig01.png", "fig01.png"},
      // 表 is 0x95 0x5C: its trail byte is no separator.
      {"\x95\x5C.png", "\x95\x5C.png"},
      {"..", nullptr},
      {"a/..", nullptr},
      {"dir/", nullptr},
      {"", nullptr},
      {".png", nullptr},
      {"fig01.bmp", nullptr},
      {"fig01.png.exe", nullptr},
      {"png", nullptr},
      {std::string(300, 'a') + ".png", nullptr},
      {std::string("a\0b.png", 7), nullptr},
  };
  for (const Case& c : cases) {
    char out[kPictureNameSize];
    const bool ok = PictureFileName(c.given.data(), c.given.data() + c.given.size(), out);
    EXPECT_EQ(ok, c.name != nullptr) << c.given;
    EXPECT_STREQ(out, c.name ? c.name : "") << c.given;
  }
}

TEST(PictureFileTest, WholePicturesPassAndBrokenOrHugeOnesAreRefused) {
  const Bytes png = picturemaker::SolidPng(45, 32, 0x3366CC);
  const Bytes gif = picturemaker::SolidGif(40, 60, 0xCC0000);
  const Bytes jpeg = picturemaker::JpegShape(400, 600, {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD3, 0x56});
  auto cut = [](Bytes b, size_t n) {
    b.resize(b.size() - n);
    return b;
  };
  // A PNG that declares 20,000 x 20,000 but holds a few rows: refused from its header alone.
  const Bytes huge = picturemaker::Png(20000, 20000, [](uint32_t, uint32_t) { return 0u; }, 2);
  Bytes noIend = cut(png, 12);
  Bytes badLength = png;
  badLength[33 + 3] = 0xFF; // IDAT's length runs past the file
  struct Case {
    const char* what;
    Bytes bytes;
    PictureCheck check;
    PictureFormat format;
    uint32_t width, height;
  } cases[] = {
      {"png", png, PictureCheck::Ok, PictureFormat::Png, 45, 32},
      {"gif", gif, PictureCheck::Ok, PictureFormat::Gif, 40, 60},
      {"jpeg", jpeg, PictureCheck::Ok, PictureFormat::Jpeg, 400, 600},
      {"png at the pixel limit",
       picturemaker::Png(2048, 2048, [](uint32_t, uint32_t) { return 0u; }, 1),
       PictureCheck::Ok, PictureFormat::Png, 2048, 2048}, // its rows are the decoder's to check
      {"png one row over the limit",
       picturemaker::Png(2048, 2049, [](uint32_t, uint32_t) { return 0u; }, 1),
       PictureCheck::TooLarge, PictureFormat::Png, 2048, 2049},
      {"png of 20000 x 20000", huge, PictureCheck::TooLarge, PictureFormat::Png, 20000, 20000},
      {"png of width 0", picturemaker::SolidPng(0, 5, 0), PictureCheck::TooLarge,
       PictureFormat::Png, 0, 5},
      {"png without IEND", noIend, PictureCheck::Damaged, PictureFormat::Png, 45, 32},
      {"png with a chunk past its end", badLength, PictureCheck::Damaged, PictureFormat::Png, 45,
       32},
      {"png signature only", Bytes(png.begin(), png.begin() + 8), PictureCheck::Damaged,
       PictureFormat::Png, 0, 0},
      {"jpeg cut in its scan", cut(jpeg, 2), PictureCheck::Damaged, PictureFormat::Jpeg, 400, 600},
      {"jpeg cut in a segment", Bytes(jpeg.begin(), jpeg.begin() + 26), PictureCheck::Damaged,
       PictureFormat::Jpeg, 0, 0},
      {"jpeg of 65535 x 65535", picturemaker::JpegShape(65535, 65535, {1, 2}),
       PictureCheck::TooLarge, PictureFormat::Jpeg, 65535, 65535},
      {"gif without its trailer", cut(gif, 1), PictureCheck::Damaged, PictureFormat::Gif, 40, 60},
      {"bmp", Bytes{'B', 'M', 0, 0, 0, 0}, PictureCheck::Unknown, PictureFormat::None, 0, 0},
      {"empty", Bytes{}, PictureCheck::Unknown, PictureFormat::None, 0, 0},
  };
  for (const Case& c : cases) {
    PictureInfo info;
    // An exactly sized copy, so that a read past the end is caught.
    const Bytes copy(c.bytes);
    EXPECT_EQ(CheckPicture(copy.data(), copy.size(), &info), c.check) << c.what;
    EXPECT_EQ(info.format, c.format) << c.what;
    EXPECT_EQ(info.width, c.width) << c.what;
    EXPECT_EQ(info.height, c.height) << c.what;
  }
}

TEST(PictureFileTest, AGifWhoseFrameExceedsTheLimitIsRefused) {
  Bytes gif = picturemaker::SolidGif(4, 4, 0);
  // The image descriptor's width and height (after the 13-byte header, the 6-byte table and
  // its 0x2C, left and top): 65535 x 65535 in a small screen.
  const size_t at = 13 + 6 + 1 + 4;
  gif[at] = gif[at + 1] = gif[at + 2] = gif[at + 3] = 0xFF;
  PictureInfo info;
  EXPECT_EQ(CheckPicture(gif.data(), gif.size(), &info), PictureCheck::TooLarge);
}

// The entry the directory of an archive of `names` gives for `name`, or its status.
std::string Found(const std::vector<zipwriter::Entry>& entries, const char* name,
                  uint32_t maxSize = kMaxPictureFileSize) {
  const zipwriter::Archive a = zipwriter::Build(entries);
  ZipDirectory directory;
  const size_t tail = a.bytes.size() < kZipTailSize ? a.bytes.size() : kZipTailSize;
  if (FindZipDirectory(a.bytes.data() + a.bytes.size() - tail, tail, a.bytes.size(),
                       &directory) != ZIP_OK)
    return "damaged";
  const Bytes records(a.bytes.begin() + directory.offset,
                      a.bytes.begin() + directory.offset + directory.size);
  ZipEntry entry;
  const ZipStatus status =
      FindZipEntryNamed(records.data(), records.size(), directory, name, maxSize, &entry);
  if (status == ZIP_NOT_FOUND) return "none";
  if (status == ZIP_TOO_LARGE) return "too large";
  if (status != ZIP_OK) return "refused";
  // Its whole data, inflated and checked.
  uint32_t data = 0;
  if (ZipDataOffset(a.bytes.data() + entry.localOffset, entry, directory, &data) != ZIP_OK)
    return "damaged";
  std::vector<unsigned char> out(entry.size + 1);
  if (InflateZipEntry(entry, a.bytes.data() + data, out.data()) != ZIP_OK) return "bad data";
  return std::string(entry.name) + "=" +
         std::string(reinterpret_cast<char*>(out.data()), entry.size);
}

TEST(PictureFileTest, APictureIsFoundInItsArchiveByTheEndOfItsName) {
  using zipwriter::Entry;
  const std::string txt = "text";
  Entry utf8{"\xE5\x9B\xB3/fig01.png", "u8"}; // 図/ in UTF-8
  utf8.flags = 1u << 11;
  Entry encrypted{"fig09.png", "x"};
  encrypted.flags = 1;
  Entry lying{"fig08.png", "abc"};
  lying.crc = 1;
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    const char* name;
    std::string found;
  } cases[] = {
      {"beside the text", {{"a/novel.txt", txt}, {"fig01.png", "one"}}, "fig01.png",
       "fig01.png=one"},
      {"in a subfolder", {{"novel.txt", txt}, {"novel/img/fig01.png", "sub"}}, "fig01.png",
       "novel/img/fig01.png=sub"},
      {"in any case", {{"FIG01.PNG", "up", 0}}, "fig01.png", "FIG01.PNG=up"},
      {"a whole component before a mere ending",
       {{"xfig01.png", "mere"}, {"d/fig01.png", "whole"}}, "fig01.png", "d/fig01.png=whole"},
      {"a mere ending when nothing better", {{"xfig01.png", "mere"}}, "fig01.png",
       "xfig01.png=mere"},
      {"the first of two whole ones", {{"a/fig01.png", "a"}, {"b/fig01.png", "b"}}, "fig01.png",
       "a/fig01.png=a"},
      {"a UTF-8 name", {utf8}, "fig01.png", "\x90\x7D/fig01.png=u8"},
      // 表 (0x95 0x5C): the name "\x5Cfig.png" must not match inside its trail byte.
      {"not inside a character", {{"\x95\x5C" "fig.png", "t"}}, "\\fig.png", "none"},
      {"another name", {{"fig02.png", "two"}}, "fig01.png", "none"},
      {"longer than the entry", {{"g.png", "g"}}, "fig.png", "none"},
      {"encrypted", {encrypted}, "fig09.png", "refused"},
      {"a CRC that lies", {lying}, "fig08.png", "bad data"},
      {"stored", {{"fig03.gif", "gif", 0}}, "fig03.gif", "fig03.gif=gif"},
  };
  for (const Case& c : cases) EXPECT_EQ(Found(c.entries, c.name), c.found) << c.what;
  EXPECT_EQ(Found({{"fig01.png", std::string(100, 'a')}}, "fig01.png", 99), "too large");
}

} // namespace

namespace {

TEST(PictureScaleTest, AreasAverageAndAlphaMeetsTheBackground) {
  // 4 x 2: a red left half and a blue right half, the bottom-right pixel transparent.
  const uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu, clear = 0x00123456u;
  const uint32_t source[8] = {red, red, blue, blue, red, red, blue, clear};
  uint32_t out[8] = {};
  ScalePicture(source, 4, 2, out, 2, 1, 0xFFFFFF);
  EXPECT_EQ(out[0], 0xFF0000u);
  // Three blue pixels and a white one (the background through the transparent one).
  EXPECT_EQ(out[1], 0x4040FFu);
  ScalePicture(source, 4, 2, out, 1, 1, 0x000000);
  EXPECT_EQ(out[0], 0x800060u); // 4 red, 3 blue, 1 black of 8: 1020 / 8 red, 765 / 8 blue
  // Enlarged twice, each pixel repeats; 3 to 2 splits the middle pixel.
  uint32_t big[32] = {};
  ScalePicture(source, 4, 2, big, 8, 4, 0xFFFFFF);
  EXPECT_EQ(big[0], 0xFF0000u);
  EXPECT_EQ(big[3 * 8 + 7], 0xFFFFFFu);
  EXPECT_EQ(big[3 * 8 + 5], 0x0000FFu);
  const uint32_t three[3] = {0xFF000000u, 0xFFFFFFFFu, 0xFF000000u};
  ScalePicture(three, 3, 1, out, 2, 1, 0);
  EXPECT_EQ(out[0], 0x555555u); // two thirds black, one third white
  EXPECT_EQ(out[1], 0x555555u);
}

TEST(PictureScaleTest, PicturesFitTheirBoxByTheirAspect) {
  struct Case {
    uint32_t pw, ph, bw, bh, w, h;
  } cases[] = {
      {450, 321, 200, 400, 200, 143}, {400, 600, 300, 300, 200, 300}, {32, 29, 16, 16, 16, 15},
      {1, 1000, 50, 50, 1, 50},       {10, 10, 0, 10, 0, 0},          {0, 10, 10, 10, 0, 0},
  };
  for (const Case& c : cases) {
    uint32_t w = 0, h = 0;
    FitPicture(c.pw, c.ph, c.bw, c.bh, &w, &h);
    EXPECT_EQ(w, c.w) << c.pw << "x" << c.ph << " in " << c.bw << "x" << c.bh;
    EXPECT_EQ(h, c.h) << c.pw << "x" << c.ph << " in " << c.bw << "x" << c.bh;
  }
}

} // namespace
