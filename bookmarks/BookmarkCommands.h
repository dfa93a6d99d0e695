// Bookmark commands and the automatic save when a document is left.
#pragma once
#include <windows.h>

void AddBookmarkAtView(HWND view, int kind);
void LoadBookmarks(HWND view, const char* path);
void SaveBookmarks(HWND view);
