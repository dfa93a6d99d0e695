// Start-up and the message loop.
#pragma once
#include <windows.h>

int RunApplication(HINSTANCE instance, const char* commandTail, int show);
