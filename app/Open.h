// Opening a document from a path string, the clipboard or a drop.
#pragma once
#include <windows.h>

#include "system/WideName.h"
#include "viewstate/ViewContext.h"

// Resolves the view's context once and opens as OpenDocumentFrom does, not chosen by the user.
void OpenDocument(HWND view, const char* s);
// The file that OpenDocument of `s` would open starts loading now, before there is a view to show
// it (StartEarlyLoader); the OpenDocument that follows takes that load. A file it would refuse
// is not read.
void StartEarlyLoading(const char* s);
// The same for a path the user chose (a dialog, a drop, the recent files): a refusal also shows
// in a message box.
void OpenDocumentFrom(const ViewContext& v, const char* s, bool chosen);
void StartLoading(const ViewContext& v, const char* path);
void OpenClipboardDocument(const ViewContext& v);
void OpenDroppedFile(const ViewContext& v, HDROP drop);
int ExpandLongFileName(char* path);
int ResolveShortcut(const char* path, char* target, WIN32_FIND_DATAA* findData);
