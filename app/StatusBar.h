// The application's status bar: part 0 progress and results, part 1 the column number.
#pragma once
#include <windows.h>

HWND CreateStatusBar(HWND parent);
HWND StatusBarWindow();
// Destroys the status bar; the status operations do nothing afterwards.
void DestroyStatusBar();
void SetStatusText(int part, const char* text);
void SetStatusParts(int count, const int* rightEdges);
void ShowStatusString(UINT stringId);
