// Font slots (text and ruby): the rotated and upright fonts, the measured cell and the
// supersampled glyph renderer.
#pragma once
#include <windows.h>

struct FontSlot {
  HFONT rotated;       // escapement 2700: all text and ruby
  HFONT upright;       // escapement 0: composed digit pairs only
  int cellSize;        // pixels at screen scale ("TextSize"/"RubiSize" until measured)
  int antiAlias;       // 0 off, 1 2x2, 2 4x4 supersampling
  COLORREF color;      // text colour
  COLORREF background; // glyph cell background
  LOGFONTA logFont;    // configured font at screen scale
};

// The supersampling factor of a level; levels outside 0..2 count as the nearest valid level.
int SlotScale(int antiAlias) noexcept;
void CreateSlotFonts(HWND window, FontSlot* slot);
HFONT MakeFont(int scale, const LOGFONTA& lf, int escapement);
int MeasureCell(HWND window, HFONT font);
void DeleteSlotFonts(FontSlot* slot);
bool RenderGlyphAntialiased(HDC device, int x, int y, UINT options, const RECT* rect, const char* text,
                            int length, const INT* spacing, int level);
HBITMAP CreateDib32(int width, int height, void** bits);
