// The application's status bar: part 0 progress and results, part 1 the column number, and
// part 2, only while one is chosen, the encoding every line is read in. The bar keeps no state of
// its own beyond the control: the frame's record holds it and the encoding's name, and code that
// has only the view finds it among the children of the view's top-level window. Every operation
// does nothing for a null bar.
#pragma once
#include <windows.h>

HWND CreateStatusBar(HWND parent);
// The status bar of the top-level window that holds `window` (or is it); null when it has none,
// and once the bar is destroyed.
HWND StatusBarOf(HWND window);
void SetStatusParts(HWND bar, int count, const int* rightEdges);
// Sets the part's text when it differs from the one shown: the loader's notices arrive once per
// line, and setting the same text again would repaint the bar each time.
// The text is painted with the next paint, or at once by PaintStatusNow.
void SetStatusText(HWND bar, int part, const char* text);
void PaintStatusNow(HWND bar);
void ShowStatusString(HWND bar, UINT stringId);
// The parts laid out for a bar whose right edge is `right`, with part 2 naming `encodingName`
// unless it is empty.
void LayoutStatusParts(HWND bar, int right, const char* encodingName);
