// The recent-files pop-up: the menu items are the only store of the list.
#pragma once
#include <windows.h>
#include "app/base/Services.h"

void RenumberLabel(char* text);
int FindRecentFile(HWND frame, const char* path);
void AddRecentFile(HWND frame, const char* path);
void LoadRecentFiles(HWND frame);
