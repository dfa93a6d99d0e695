// A font slot (text or ruby) as the view state holds it: fonts, measured cell, smoothing level,
// colours and the configured font. Data only; render/Fonts makes and measures the fonts.
#pragma once
#include <windows.h>

// Faces that draw a character the configured face lacks, in the rotated font's size and
// orientation; made at the first such character after the fonts are made.
struct FontFallback {
  HFONT fonts[6];
  int count;
  bool made; // looked for since the fonts were made, whether or not a face was found
};

struct FontSlot {
  HFONT rotated;       // escapement 2700: all text and ruby
  HFONT upright;       // escapement 0: composed digit pairs only
  int cellSize;        // pixels at screen scale ("TextSize"/"RubiSize" until measured)
  int antiAlias;       // 0 off, 1 2x2, 2 4x4 supersampling
  COLORREF color;      // text colour
  COLORREF background; // glyph cell background
  LOGFONTA logFont;    // configured font at screen scale
  // A cache of the fonts above, filled while painting: the painter reads the slot as const.
  mutable FontFallback fallback;
};
