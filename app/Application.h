// Start-up and the message loop.
#pragma once
#include <windows.h>

// Everything before the message loop: the settings, the frame, the recent files and the command
// line's document, the frame shown once that is ready to be seen. Null when the frame could not
// be made.
HWND StartApplication(HINSTANCE instance, const char* commandTail, int show);
int RunApplication(HINSTANCE instance, const char* commandTail, int show);
