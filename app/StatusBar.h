// The application's status bar: part 0 progress and results, part 1 the column number, and
// part 2, only while one is chosen, the encoding every line is read in.
#pragma once
#include <windows.h>

HWND CreateStatusBar(HWND parent);
// Destroys the status bar; the status operations do nothing afterwards.
void DestroyStatusBar();
void SetStatusParts(int count, const int* rightEdges);
HWND StatusBarWindow();
// Sets the part's text when it differs from the one shown: the loader's notices arrive once per
// line, and setting the same text again would repaint the bar each time.
// The text is painted with the next paint, or at once by PaintStatusNow.
void SetStatusText(int part, const char* text);
void PaintStatusNow();
void ShowStatusString(UINT stringId);
// The parts laid out for a bar whose right edge is `right`.
void LayoutStatusParts(int right);
// Names the chosen encoding in part 2; an empty name removes the part.
void SetStatusEncoding(const char* name);
