// The window floor of bench/settle_time.py: what Wine takes to start a program and show its
// window, measured from outside the same way as Sendara.exe. Both show a frame of Sendara's class
// (its menu, icon and background): "empty" with nothing in it, "frame" with the children of
// Sendara's, a client-edged child with a horizontal scroll bar and a status bar of two parts with
// a size grip, holding nothing. Both close on WM_CLOSE.
#include <windows.h>
#include <commctrl.h>

#include <cstring>

#include "app/Frame.h"

namespace {

HWND s_child, s_bar;

LRESULT CALLBACK FloorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_SIZE:
    if (s_bar && s_child) {
      SendMessageA(s_bar, WM_SIZE, 0, 0);
      RECT bar;
      GetWindowRect(s_bar, &bar);
      const int width = LOWORD(lParam), height = HIWORD(lParam) - (bar.bottom - bar.top);
      const int edges[2] = {width - 100, width};
      SendMessageA(s_bar, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(edges));
      MoveWindow(s_child, 0, 0, width, height, TRUE);
    }
    return 0;
  case WM_DESTROY:
    PostQuitMessage(0);
    return 0;
  default:
    return DefWindowProcA(window, message, wParam, lParam);
  }
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  const bool frame = std::strstr(commandLine, "frame") != nullptr;
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
  if (frame) InitCommonControlsEx(&controls);
  // Sendara's own frame class (its menu, icon, cursor and background), the driver finds it by name.
  if (!RegisterFrameClass(instance, FloorProc, kFrameClassName)) return 1;
  HWND window =
      CreateWindowExA(0, kFrameClassName, "Sendara", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0,
                      CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  if (!window) return 1;
  if (frame) {
    s_child = CreateWindowExA(WS_EX_CLIENTEDGE, "STATIC", "", WS_CHILD | WS_VISIBLE | WS_HSCROLL, 0,
                              0, 100, 100, window, nullptr, instance, nullptr);
    s_bar = CreateWindowExA(0, STATUSCLASSNAMEA, nullptr,
                            WS_CHILD | WS_VISIBLE | CCS_BOTTOM | SBARS_SIZEGRIP, 0, 0, 0, 0, window,
                            nullptr, instance, nullptr);
    SCROLLINFO bar = {sizeof bar, SIF_RANGE | SIF_PAGE, 0, 40, 39, 0, 0};
    SetScrollInfo(s_child, SB_HORZ, &bar, FALSE);
    EnableScrollBar(s_child, SB_HORZ, ESB_ENABLE_BOTH);
  }
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}
