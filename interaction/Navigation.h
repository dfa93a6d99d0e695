// Going to a column number, the view's right-button menu and the mouse wheel: thin layers over
// the scroll model.
#pragma once
#include <windows.h>

#include "app/base/Services.h"

// The go-to-line dialog, modal over the owner: the number typed, or -1 when cancelled. The
// field shows the number of the last closing, by any button, for the rest of the process.
int GoToLineDialog(HWND owner);
// The command: the typed number n >= 0 puts column n at the right edge (status "n行").
void GoToLine(HWND view);

// Menu 116 loaded afresh, each item enabled as its command's rule says for this context (Copy
// only while both ends of the selection have their line); the caller destroys it.
HMENU BuildViewMenu(HINSTANCE instance, const CommandContext& context);
// The view's right-button menu at the cursor; the chosen command reaches the view's dispatch.
void ShowViewMenu(HWND view);

// WM_MOUSEWHEEL: towards the user scrolls on towards the end, by the system's wheel-scroll lines
// in columns per notch, or by a page per notch when the system says so.
void ScrollByWheel(HWND view, WPARAM wParam);
