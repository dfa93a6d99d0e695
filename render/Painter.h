// The column painter: columns from the right edge leftwards, ruby beside its base, composed
// digit pairs and the selection colours.
#pragma once
#include <windows.h>
#include "app/base/ViewContext.h"

struct Pen {
  int x;
  int y;
};

void PaintView(const ViewContext& v);
void FillRectColor(HDC device, const RECT& rect, COLORREF color);
// Draws one line from its first column `column`, the pen at that column's top right, and leaves
// the pen after its last column. Only glyphs meeting `clip` are drawn. `selection` in document
// order, its end column the end line's last (as PaintView orders it).
void DrawLineColumns(HDC device, const RECT& clip, int column, Pen& pen, int columnHeight,
                     const LineRecord* line, const ViewState& view, const Selection& selection);
