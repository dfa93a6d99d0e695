// The application's status bar: part 0 progress and results, part 1 the column number.
#pragma once
#include <windows.h>
#include "app/base/Services.h"

HWND CreateStatusBar(HWND parent);
// Destroys the status bar; the status operations do nothing afterwards.
void DestroyStatusBar();
void SetStatusParts(int count, const int* rightEdges);
