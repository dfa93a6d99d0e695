// View geometry and the scroll model: the horizontal bar's position names the global column in
// the rightmost slot, so the bar reads right to left like the text.
#pragma once
#include <windows.h>
#include "viewstate/ViewContext.h"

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

RECT TextRect(const ViewContext& v);
PageMetrics GetPageMetrics(const ViewContext& v);
int TopColumn(HWND view);
void ScrollToColumn(const ViewContext& v, int column);
void JumpToPosition(const ViewContext& v, ListNode* line, const char* position);
void ScrollStep(const ViewContext& v, int code);
void RelayoutView(const ViewContext& v);
bool HitTest(const ViewContext& v, int x, int y, HitResult* result);
void ShowColumnStatus(const ViewContext& v);
LRESULT EraseViewBackground(const ViewContext& v, HDC device);
void LoadLayoutParams(ViewState& state);
void InvalidateBand(const ViewContext& v, const TextPosition& first, const TextPosition& second,
                    int top);
void ClearSelection(const ViewContext& v);
