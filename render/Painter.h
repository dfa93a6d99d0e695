// The column painter: columns from the right edge leftwards, ruby beside its base, composed
// digit pairs and the selection colours.
#pragma once
#include <windows.h>
#include "app/base/ViewState.h"

struct Pen {
  int x;
  int y;
};

enum class GlyphOrientation {
  Rotated, // escapement 2700: the vertical face sets full-width glyphs upright, half-width turned
  Upright, // escapement 0: composed digit pairs
};

void PaintView(HWND view);
void FillRectColor(HDC device, const RECT& rect, COLORREF color);

// The rectangle that decides which glyphs are drawn at all; glyphs meeting it are drawn whole.
void SetPaintClip(const RECT& rect);
const RECT& PaintClipRect();

// `selection` in document order, its end column the end line's last (PaintView orders it).
void DrawLineColumns(HDC device, int column, Pen& pen, int columnHeight, const LineRecord* line,
                     const ViewState& view, const Selection& selection);
void SetSlotColors(FontSlot& slot, COLORREF color, COLORREF background);
bool IsSelected(int column, const char* p, const Selection& selection, const LineRecord* line);

void KumimojiReset();
// True when the character was held back and must not be drawn now. A null p with width 0 ends
// the run (end of line).
bool KumimojiStep(HDC device, int top, int h, Pen& pen, FontSlot& slot, int width, const char* p);

void DrawRuby(HDC device, const ViewState& view, const char* line, int rubyOffset, int endOffset,
              int penX, int penY, int top, int columnHeight);
void DrawRubyText(HDC device, int top, int x, int y, const FontSlot& ruby, int pitch, int wrapY,
                  const char* text, int length);
void DrawGlyph(HDC device, int x, int y, const FontSlot& slot, const char* glyph,
               GlyphOrientation orientation);
