// Bookmark commands and the automatic save when a document is left.
#pragma once
#include <windows.h>

#include "viewstate/ViewContext.h"

void AddBookmarkAtView(const ViewContext& v, int kind);
void LoadBookmarks(const ViewContext& v, const char* path);
void SaveBookmarks(const ViewContext& v);
// The list dialog over the view, and the jump to the bookmark chosen there.
void ShowBookmarkList(const ViewContext& v);
// The list written to a file the user names, and a file the user chooses read as the list.
void SaveBookmarksAs(const ViewContext& v);
void LoadChosenBookmarks(const ViewContext& v);
