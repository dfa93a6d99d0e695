// A font's character-to-glyph table (the OpenType `cmap` table, as GetFontData gives it), read
// without the platform so that it is tested natively. The painter needs it for characters beyond
// the Basic Multilingual Plane: the system's glyph lookup takes only 16-bit units there.
#pragma once
#include <cstddef>
#include <cstdint>

// The glyph of code point cp in the `cmap` table [table, table + size): from the Unicode subtable
// of format 12 (all planes) where there is one, else from format 4 (the Basic Multilingual Plane).
// 0, the missing glyph, when the font has none or the table is malformed; nothing outside the
// table is ever read.
uint16_t GlyphOfCodePoint(const uint8_t* table, size_t size, char32_t cp) noexcept;
