// A font slot (text or ruby) as the view state holds it: fonts, measured cell, smoothing level,
// colours and the configured font. Data only; render/Fonts makes and measures the fonts.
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
