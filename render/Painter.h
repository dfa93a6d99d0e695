// The column painter: columns from the right edge leftwards, ruby beside its base, composed
// digit pairs and the selection colours.
#pragma once
#include <windows.h>
#include "viewstate/ViewContext.h"
#include "core/layout/Gaiji.h"

struct Pen {
  int x;
  int y;
};

void PaintView(const ViewContext& v);
void FillRectColor(HDC device, const RECT& rect, COLORREF color);
// Draws one cell holding a character that code page 932 lacks (a gaiji's one or two code points),
// the pen at the cell's top right, as the columns draw a full-width glyph: the wide call with the
// slot's rotated font (or the first of its fallback fonts that has the character) and colours,
// smoothed at its level; 〓 when no face has a glyph for it.
void DrawWideCell(HDC device, const RECT& clip, int x, int y, const FontSlot& slot,
                  const GaijiChar& ch);
// Draws one line from its first column `column`, the pen at that column's top right, and leaves
// the pen after its last column. Only glyphs meeting `clip` are drawn. `selection` in document
// order, its end column the end line's last (as PaintView orders it).
void DrawLineColumns(HDC device, const RECT& clip, int column, Pen& pen, int columnHeight,
                     const ListNode* line, const ViewState& view, const Selection& selection);
