// Receiving loaded lines on the user-interface thread.
#pragma once
#include <windows.h>
#include "document/List.h"

void OnLineLoaded(HWND view, WPARAM wParam, LPARAM record);
void OnLoadStop(HWND view);
void OnLoadDone(HWND view, WPARAM wParam);
void AppendLoadedLine(HWND view, LineRecord* record);
void RestoreLastRead(HWND view, LineRecord* record, ListNode* node);
