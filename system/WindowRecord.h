// A window's record kept as a property of the window: the frame and the dialogs keep their state
// there, and find the window that holds it without a global.
#pragma once
#include <windows.h>

// The top-level window of the calling thread that holds `property`, or null.
HWND ThreadWindowWith(const char* property);
