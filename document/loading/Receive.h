// Receiving loaded lines on the user-interface thread.
#pragma once
#include <windows.h>
#include "document/List.h"

// The three loader commands; `code` is the notification's load number (see Loader.h).
void OnLineLoaded(HWND view, LPARAM record, UINT code);
void OnLoadStop(HWND view);
void OnLoadDone(HWND view, UINT code);
void AppendLoadedLine(HWND view, LineRecord* record);
void RestoreLastRead(HWND view, LineRecord* record, ListNode* node);
