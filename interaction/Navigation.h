// Going to a column number and the mouse wheel: thin layers over the scroll model.
#pragma once
#include <windows.h>

#include "viewstate/ViewContext.h"

// The go-to-line dialog, modal over the owner: the number typed, or -1 when cancelled. The
// field shows *number, which every closing, by any button, sets to the number in the field (the
// view keeps it in its state, so the next opening shows it).
int GoToLineDialog(HWND owner, int32_t* number);
// The command: the typed number n >= 0 puts column n at the right edge (status "n行").
void GoToLine(const ViewContext& v);

// WM_MOUSEWHEEL: towards the user scrolls on towards the end, by the system's wheel-scroll lines
// in columns per notch, or by a page per notch when the system says so.
void ScrollByWheel(const ViewContext& v, WPARAM wParam);
// The wheel with Ctrl held: a notch away from the user enlarges the text one step, towards the
// user makes it smaller (ID_ZOOM_IN, ID_ZOOM_OUT sent to the view).
void ZoomByWheel(const ViewContext& v, WPARAM wParam);
