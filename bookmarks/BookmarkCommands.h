// Bookmark commands and the automatic save when a document is left.
#pragma once
#include <windows.h>

#include "viewstate/ViewContext.h"

void AddBookmarkAtView(const ViewContext& v, int kind);
void LoadBookmarks(const ViewContext& v, const char* path);
// The automatic save as the view goes away; a write that fails is said.
void SaveBookmarks(const ViewContext& v);
// Before the document is left (another is opened, or the program closes): the automatic save,
// or, when it is off and the reader added or deleted bookmarks, 栞を保存しますか？. A failed write
// offers to try again, to save elsewhere or to leave without saving. False when the reader
// chose to stay with the document. Without `automaticSave` (leaving for the clipboard's text, which
// saves nothing of the document left) only the reader's changes are asked about.
bool SettleBookmarks(const ViewContext& v, bool automaticSave = true);
// The list dialog over the view, and the jump to the bookmark chosen there.
void ShowBookmarkList(const ViewContext& v);
// The list written to a file the user names, and a file the user chooses read as the list.
void SaveBookmarksAs(const ViewContext& v);
void LoadChosenBookmarks(const ViewContext& v);
