// The background loader: reads a file on its own thread and hands each converted line to the
// view in an ID_LINE_LOADED notification; ends with ID_LOAD_DONE.
#pragma once
#include <windows.h>

void StartLoader(HWND view, const char* path);
void StopLoader();
void SetLoaderYield(BOOL yield);
bool LoaderRunning();
// Splits the clipboard's CF_TEXT on the calling (user-interface) thread.
void ImportClipboardText(HWND view);
// Makes every notification already sent but not yet handled stale (document reset).
void ForgetPendingLoads();
// Notifications carry their load's number in the high word of wParam (the command's code);
// true when that number is the current load's.
bool IsCurrentLoad(UINT code);
