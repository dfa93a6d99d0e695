// View geometry and the scroll model: the horizontal bar's position names the global column in
// the rightmost slot, so the bar reads right to left like the text.
#pragma once
#include <windows.h>
#include "app/base/ViewState.h"

struct PageMetrics {
  int columnsPerPage; // at least 1
  int rowsPerColumn;  // at least 1
  int width;          // text rectangle width, may be negative
  int height;
};

struct HitResult {
  int columnOffset; // slots from the right edge
  int row;          // half-width units below the text rectangle's top
};

// The bar's range, page, position and track position (all zero when it cannot be read).
SCROLLINFO ReadScrollBar(HWND view);
// Both arrows enabled when the document has a column (nMax > nPage), else both disabled.
void ApplyScrollEnableRule(HWND view, int nMax, int nPage);
RECT TextRect(HWND view);
PageMetrics GetPageMetrics(HWND view);
int TopColumn(HWND view);
void ScrollToColumn(HWND view, int column);
void JumpToPosition(HWND view, ListNode* line, const char* position);
void ScrollStep(HWND view, int code);
void RelayoutView(HWND view);
bool HitTest(HWND view, int x, int y, HitResult* result);
void ShowColumnStatus(HWND view);
LRESULT EraseViewBackground(HWND view, HDC device);
void LoadLayoutParams(ViewState& state);
void InvalidateBand(HWND view, const TextPosition& first, const TextPosition& second, int top);
void ClearSelection(HWND view);
