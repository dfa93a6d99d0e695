// Bookmark commands and the automatic save when a document is left.
#pragma once
#include <windows.h>

void AddBookmarkAtView(HWND view, int kind);
void LoadBookmarks(HWND view, const char* path);
void SaveBookmarks(HWND view);
// The list dialog over the view, and the jump to the bookmark chosen there.
void ShowBookmarkList(HWND view);
// The list written to a file the user names, and a file the user chooses read as the list.
void SaveBookmarksAs(HWND view);
void LoadChosenBookmarks(HWND view);
