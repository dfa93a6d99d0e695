// The view window: the ViewState's home, the document reset and the message routing.
#pragma once
#include <windows.h>
#include "viewstate/ViewContext.h"

extern const char kViewClassName[]; // "view"

ViewState& TheViewState();          // the one static instance
ViewState* GetViewState(HWND view); // null while none is attached
// The view, its state and the program's host: what the view's operations below app/ take.
ViewContext ViewContextOf(HWND view);
BOOL RegisterViewClass(HINSTANCE instance, WNDPROC proc, const char* className);
HWND CreateViewWindow(HWND frame, HINSTANCE instance, const char* className);
LRESULT CALLBACK ViewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void AttachViewState(HWND view, ViewState* state);
void DetachViewState(HWND view);
void ResetDocument(ViewState* state);
