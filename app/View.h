// The view window: the ViewState's home, the document reset and the message routing.
#pragma once
#include <windows.h>
#include "app/base/Services.h"
#include "app/base/ViewState.h"

extern const char kViewClassName[]; // "view"

ViewState& TheViewState(); // the one static instance
BOOL RegisterViewClass(HINSTANCE instance, WNDPROC proc, const char* className);
HWND CreateViewWindow(HWND frame, HINSTANCE instance, const char* className);
LRESULT CALLBACK ViewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void AttachViewState(HWND view, ViewState* state);
void DetachViewState(HWND view);
void ResetDocument(ViewState* state);
