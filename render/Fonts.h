// Font slots (text and ruby): the rotated and upright fonts, the measured cell and the
// supersampled glyph renderer.
#pragma once
#include <windows.h>
#include "viewstate/FontSlot.h"

// What the smoothed renderer keeps between glyphs: its working bitmaps, the glyphs it drew (within
// a bound) and the cmap tables it read. A view owns one (ViewState::Glyphs); null to any of the
// functions below: a cache of the call's own, which nothing keeps.
struct GlyphCache;
GlyphCache* NewGlyphCache(); // null when out of memory
void FreeGlyphCache(GlyphCache*& cache);
// Frees the memory devices and bitmaps and forgets the glyphs; the cache stays usable.
void ReleaseGlyphBuffers(GlyphCache* cache);
// The level actually used: a hand-edited or unset level below 0 counts as 0, above 2 as 2, so
// that the fonts' scale and the renderer's scale always agree.
int EffectiveAntiAlias(int antiAlias) noexcept;
// The supersampling factor of a level (1, 2 or 4); levels outside 0..2 count as the nearest
// valid level.
int SlotScale(int antiAlias) noexcept;
void CreateSlotFonts(HWND window, FontSlot* slot);
HFONT MakeFont(int scale, const LOGFONTA& lf, int escapement);
int MeasureCell(HWND window, HFONT font);
void DeleteSlotFonts(FontSlot* slot); // the fallback fonts too
// The slot's fallback fonts, made on the first call after the fonts are made: IPAmj明朝, the
// faces the system links to the configured face, then the wide Windows faces; each at the rotated
// font's size and orientation, and only a face the system has.
const FontFallback& SlotFallback(HDC device, const FontSlot& slot);
// `bold` strikes the glyph a second time one pixel to the left, as a heading's plain glyph is.
bool RenderGlyphAntialiased(GlyphCache* cache, HDC device, int x, int y, UINT options,
                            const RECT* rect, const char* text, int length, const INT* spacing,
                            int level, bool bold = false);

// One cell of a character that code page 932 lacks, for the wide call: its UTF-16 units, or its
// glyph indices (options ETO_GLYPH_INDEX) when a code point lies beyond the Basic Multilingual
// Plane, whose glyphs the system's lookup does not find.
struct WideCell {
  WCHAR units[4];
  int length;
  UINT options;
};
// The cell of the one or two code points at cps in the font selected into `device`; false when
// the face has no glyph for one of them (or a code point is no character).
bool MakeWideCell(GlyphCache* cache, HDC device, const char32_t* cps, int count, WideCell* cell);
// RenderGlyphAntialiased for a wide cell: the same supersampling, reduction and glyph cache.
bool RenderWideGlyphAntialiased(GlyphCache* cache, HDC device, int x, int y, UINT options,
                                const RECT* rect, const WideCell& cell, int level);
HBITMAP CreateDib32(int width, int height, void** bits);
