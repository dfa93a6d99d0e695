// Opening a document from a path string, the clipboard or a drop.
#pragma once
#include <windows.h>

#include <string>

// Stands in a path for each character code page 932 cannot hold. Control characters never occur
// in a file name, so such a path is refused instead of naming another file.
constexpr char kUnheldMark[] = "\x01";

void OpenDocument(HWND view, const char* s);
// The same for a path the user chose (a dialog, a drop, the recent files): a refusal also shows
// in a message box.
void OpenDocumentFrom(HWND view, const char* s, bool chosen);
// A name from the system's UTF-16 in code page 932, without near spellings: every character the
// code page cannot hold becomes kUnheldMark. Empty for an empty name.
std::string PathFromWide(const WCHAR* wide);
void StartLoading(HWND view, const char* path);
void OpenClipboardDocument(HWND view);
void OpenDroppedFile(HWND view, HDROP drop);
int ExpandLongFileName(char* path);
int ResolveShortcut(const char* path, char* target, WIN32_FIND_DATAA* findData);
