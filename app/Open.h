// Opening a document from a path string, the clipboard or a drop.
#pragma once
#include <windows.h>

void OpenDocument(HWND view, const char* s);
void StartLoading(HWND view, const char* path);
void OpenClipboardDocument(HWND view);
void OpenDroppedFile(HWND view, HDROP drop);
int ExpandLongFileName(char* path);
int ResolveShortcut(const char* path, char* target, WIN32_FIND_DATAA* findData);
