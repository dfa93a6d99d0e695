// The cmap reader: a table made here with both subtable formats, tables cut short, and the real
// fonts the tests draw with (IPAmj明朝 has 𠮷, IPA明朝 has not).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/glyphs/CharacterMap.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v >> 16);
  Put16(b, v & 0xFFFF);
}

// Format 4: segments 0x41..0x43 by delta (A B C to glyphs 1 2 3), 0x3042..0x3043 through the
// glyph array (あ 10, ぃ 0: none), and the closing 0xFFFF.
Bytes Format4() {
  Bytes b;
  Put16(b, 4);
  Put16(b, 0); // length, unread
  Put16(b, 0);
  Put16(b, 6); // three segments
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, 0);
  for (unsigned e : {0x43u, 0x3043u, 0xFFFFu}) Put16(b, e);
  Put16(b, 0);
  for (unsigned s : {0x41u, 0x3042u, 0xFFFFu}) Put16(b, s);
  for (unsigned d : {0x10000u - 0x40u, 0u, 1u}) Put16(b, d);
  // The second segment's offset reaches the glyph array right after the offsets: 2 * 2 bytes on.
  for (unsigned o : {0u, 4u, 0u}) Put16(b, o);
  Put16(b, 10);
  Put16(b, 0);
  return b;
}

// Format 12: 𠮷 U+20BB7..U+20BB8 to glyphs 500 501, and U+4E00 to 7.
Bytes Format12() {
  Bytes b;
  Put16(b, 12);
  Put16(b, 0);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 2);
  for (uint32_t v : {0x4E00u, 0x4E00u, 7u, 0x20BB7u, 0x20BB8u, 500u}) Put32(b, v);
  return b;
}

Bytes Table(const std::vector<std::pair<std::pair<unsigned, unsigned>, Bytes>>& subtables) {
  Bytes b;
  Put16(b, 0);
  Put16(b, static_cast<unsigned>(subtables.size()));
  uint32_t at = 4 + 8 * static_cast<uint32_t>(subtables.size());
  for (const auto& s : subtables) {
    Put16(b, s.first.first);
    Put16(b, s.first.second);
    Put32(b, at);
    at += static_cast<uint32_t>(s.second.size());
  }
  for (const auto& s : subtables) b.insert(b.end(), s.second.begin(), s.second.end());
  return b;
}

TEST(CharacterMap, BothFormatsAndTheirGaps) {
  const Bytes bmp = Table({{{3, 1}, Format4()}});
  const Bytes all = Table({{{3, 1}, Format4()}, {{3, 10}, Format12()}});
  const struct {
    const Bytes* table;
    char32_t cp;
    uint16_t glyph;
  } cases[] = {
      {&bmp, 0x41, 1},     {&bmp, 0x43, 3},  {&bmp, 0x44, 0},      {&bmp, 0x3042, 10},
      {&bmp, 0x3043, 0},   {&bmp, 0x40, 0},  {&bmp, 0x20BB7, 0},   {&all, 0x20BB7, 500},
      {&all, 0x20BB8, 501}, {&all, 0x20BB9, 0}, {&all, 0x4E00, 7}, {&all, 0x41, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GlyphOfCodePoint(c.table->data(), c.table->size(), c.cp), c.glyph)
        << std::hex << static_cast<unsigned>(c.cp);
}

TEST(CharacterMap, TablesCutShortOrEmptyGiveNoGlyph) {
  const Bytes all = Table({{{3, 10}, Format12()}});
  for (size_t n = 0; n < all.size(); ++n) {
    // Heap copies of exactly n bytes, so that ASan sees a read past the end.
    std::vector<uint8_t> cut(all.begin(), all.begin() + static_cast<long>(n));
    EXPECT_EQ(GlyphOfCodePoint(cut.data(), cut.size(), 0x20BB8), 0) << n;
  }
  EXPECT_EQ(GlyphOfCodePoint(nullptr, 100, 0x41), 0);
  const Bytes other = Table({{{1, 0}, Format4()}}); // a Macintosh subtable is not read
  EXPECT_EQ(GlyphOfCodePoint(other.data(), other.size(), 0x41), 0);
}

// The cmap table of a TrueType file, by its table directory; empty without the file.
Bytes CmapOf(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u16 = [&](size_t at) { return at + 2 <= file.size() ? file[at] << 8 | file[at + 1] : 0; };
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(u16(at)) << 16 | static_cast<uint32_t>(u16(at + 2));
  };
  for (int i = 0; i < u16(4); ++i) {
    const size_t record = 12 + 16 * static_cast<size_t>(i);
    if (u32(record) == 0x636D6170 && u32(record + 8) + u32(record + 12) <= file.size()) // 'cmap'
      return Bytes(file.begin() + u32(record + 8),
                   file.begin() + u32(record + 8) + u32(record + 12));
  }
  return {};
}

TEST(CharacterMap, TheInstalledFonts) {
  const Bytes mj = CmapOf("/usr/share/fonts/truetype/ipamj/ipamjm.ttf");
  const Bytes ipa = CmapOf("/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf");
  if (mj.empty() || ipa.empty()) GTEST_SKIP() << "the IPA fonts of scripts/setup.sh are missing";
  EXPECT_NE(GlyphOfCodePoint(mj.data(), mj.size(), 0x20BB7), 0) << "IPAmj明朝 has 𠮷";
  EXPECT_EQ(GlyphOfCodePoint(ipa.data(), ipa.size(), 0x20BB7), 0) << "IPA明朝 has not";
  for (const Bytes* t : {&mj, &ipa}) {
    EXPECT_NE(GlyphOfCodePoint(t->data(), t->size(), 0x5409), 0); // 吉
    EXPECT_NE(GlyphOfCodePoint(t->data(), t->size(), 0xFE45), 0); // ﹅
  }
}

} // namespace
