// The program's module, set once at start-up, and the directory of its executable.
#pragma once
#include <windows.h>

void SetAppInstance(HINSTANCE instance);
HINSTANCE AppInstance();               // the module set at start-up, else the executable's
void GetModuleDirectory(char* buffer); // a path buffer; empty when unknown
