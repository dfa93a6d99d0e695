// The column painter: columns from the right edge leftwards, ruby beside its base, composed
// digit pairs and the selection colours.
#pragma once
#include <windows.h>
#include "app/ViewState.h"

struct Pen {
  int x;
  int y;
};

void PaintView(HWND view);
void FillRectColor(HDC device, const RECT& rect, COLORREF color);
