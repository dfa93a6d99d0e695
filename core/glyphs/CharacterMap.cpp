// Reading the OpenType `cmap` table: its subtable records, format 12 (groups of code points to
// consecutive glyphs) and format 4 (segments of the Basic Multilingual Plane). Every read is
// bounds-checked against the table's size.
#include "core/glyphs/CharacterMap.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  // The subtraction runs only once at <= size holds, so it cannot wrap, while at + n could for a
  // huge offset taken from the font.
  bool Has(size_t at, size_t n) const noexcept { return at <= size && n <= size - at; }
  uint16_t U16(size_t at) const noexcept {
    return Has(at, 2) ? static_cast<uint16_t>(data[at] << 8 | data[at + 1]) : 0;
  }
  uint32_t U32(size_t at) const noexcept {
    return Has(at, 4) ? static_cast<uint32_t>(data[at]) << 24 | data[at + 1] << 16 |
                            data[at + 2] << 8 | data[at + 3]
                      : 0;
  }
};

uint16_t FromFormat12(const Reader& r, size_t at, char32_t cp) noexcept {
  const uint32_t groups = r.U32(at + 12);
  if (!r.Has(at + 16, static_cast<size_t>(groups) * 12)) return 0;
  // Groups are sorted by their first code point.
  uint32_t low = 0;
  // The search range is half-open, [low, high), so an empty group list ends in 0 at once.
  uint32_t high = groups;
  while (low < high) {
    const uint32_t mid = low + (high - low) / 2;
    const size_t g = at + 16 + static_cast<size_t>(mid) * 12;
    const uint32_t first = r.U32(g);
    const uint32_t last = r.U32(g + 4);
    if (cp < first) {
      high = mid;
    } else if (cp > last) {
      low = mid + 1;
    } else {
      // A group from 0x20000 whose first glyph is 500 gives 505 for 0x20005.
      const uint32_t glyph = r.U32(g + 8) + (cp - first);
      // A glyph number beyond 16 bits becomes the missing glyph instead of being cut to a wrong
      // one.
      return glyph <= 0xFFFF ? static_cast<uint16_t>(glyph) : 0;
    }
  }
  return 0;
}

uint16_t FromFormat4(const Reader& r, size_t at, char32_t cp) noexcept {
  if (cp > 0xFFFF) return 0;
  // The field holds twice the segment count.
  const size_t segments = r.U16(at + 6) / 2;
  const size_t ends = at + 14;
  // The extra 2 steps over the padding word between the end codes and the start codes.
  const size_t starts = ends + 2 * segments + 2;
  const size_t deltas = starts + 2 * segments;
  const size_t offsets = deltas + 2 * segments;
  if (!r.Has(ends, 8 * segments + 2)) return 0;
  for (size_t i = 0; i < segments; ++i) {
    // Segments are sorted by end code, so the first that ends at or after cp is the sole
    // candidate; a start above cp means a gap.
    if (cp > r.U16(ends + 2 * i)) continue;
    const uint16_t start = r.U16(starts + 2 * i);
    if (cp < start) return 0;
    const uint16_t delta = r.U16(deltas + 2 * i);
    const uint16_t offset = r.U16(offsets + 2 * i);
    // The sum wraps modulo 65536, which lets a delta act as negative: 0x41 + 0xFFE3 gives 36.
    if (offset == 0) return static_cast<uint16_t>(cp + delta);
    // The offset counts bytes from its own word in the array: with offset 8 and cp 3 past start,
    // the glyph lies 14 bytes after that word. The size check above does not cover this place; U16
    // gives 0 beyond the table.
    const size_t at2 = offsets + 2 * i + offset + 2 * (cp - start);
    const uint16_t glyph = r.U16(at2);
    return glyph != 0 ? static_cast<uint16_t>(glyph + delta) : 0;
  }
  return 0;
}

} // namespace

uint16_t GlyphOfCodePoint(const uint8_t* table, size_t size, char32_t cp) noexcept {
  if (table == nullptr) return 0;
  const Reader r{table, size};
  const uint16_t count = r.U16(2);
  size_t format4 = 0;
  bool haveFormat4 = false;
  for (uint16_t i = 0; i < count; ++i) {
    const size_t record = 4 + static_cast<size_t>(i) * 8;
    if (!r.Has(record, 8)) return 0;
    const uint16_t platform = r.U16(record);
    const uint16_t encoding = r.U16(record + 2);
    const size_t at = r.U32(record + 4);
    const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
    if (!unicode || !r.Has(at, 2)) continue;
    const uint16_t format = r.U16(at);
    // Format 12 decides alone: a 0 from it is returned without trying format 4.
    if (format == 12) return FromFormat12(r, at, cp);
    if (format == 4 && !haveFormat4) {
      format4 = at;
      haveFormat4 = true;
    }
  }
  return haveFormat4 ? FromFormat4(r, format4, cp) : 0;
}
