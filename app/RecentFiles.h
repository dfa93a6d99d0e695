// The recent-files pop-up: the menu items are the only store of the list.
#pragma once
#include <windows.h>

// Copies the menu's entry i (512 bytes); empty when there is no such entry.
void GetRecentFile(HWND frame, int i, char* buffer);
void RenumberLabel(char* text);
int FindRecentFile(HWND frame, const char* path);
void AddRecentFile(HWND frame, const char* path);
void LoadRecentFiles(HWND frame);
