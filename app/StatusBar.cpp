// The application's status bar: a common-control status window at the frame's bottom, with two
// parts, or three while an encoding is chosen.
#include "app/StatusBar.h"

#include <commctrl.h>

#include <cstring>

#include "system/Instance.h"
#include "resources/resource.h"

HWND CreateStatusBar(HWND parent) {
  // The status class lives in the common controls, which register it only on request.
  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES};
  InitCommonControlsEx(&icc);
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(parent, GWLP_HINSTANCE));
  return CreateWindowExA(0, STATUSCLASSNAMEA, nullptr,
                         WS_CHILD | WS_VISIBLE | CCS_BOTTOM | SBARS_SIZEGRIP, 0, 0, 0, 0, parent,
                         reinterpret_cast<HMENU>(IDC_STATUS), instance, nullptr);
}

// By class rather than by id: the view and the bar share theirs.
HWND StatusBarOf(HWND window) {
  HWND root = window ? GetAncestor(window, GA_ROOT) : nullptr;
  return root ? FindWindowExA(root, nullptr, STATUSCLASSNAMEA, nullptr) : nullptr;
}

void SetStatusText(HWND bar, int part, const char* text) {
  if (!bar) return;
  // The length may count characters rather than bytes; a code page 932 character takes at most
  // two bytes, so a text of fewer than half the buffer's size always fits.
  const WPARAM which = static_cast<WPARAM>(part);
  const size_t length = LOWORD(SendMessageA(bar, SB_GETTEXTLENGTHA, which, 0));
  char shown[512];
  if (length < sizeof shown / 2) {
    shown[0] = '\0';
    SendMessageA(bar, SB_GETTEXTA, which, reinterpret_cast<LPARAM>(shown));
    if (text && std::strcmp(shown, text) == 0) return;
  }
  // The control repaints at once on a new text, a round trip to the window system that costs
  // milliseconds; the texts set while one message is handled are painted together with the next
  // paint instead (PaintStatusNow paints them at once).
  // A hidden bar (full screen) paints nothing and stays hidden: turning drawing on shows it.
  const bool visible = (GetWindowLongA(bar, GWL_STYLE) & WS_VISIBLE) != 0;
  if (visible) SendMessageA(bar, WM_SETREDRAW, FALSE, 0);
  SendMessageA(bar, SB_SETTEXTA, which, reinterpret_cast<LPARAM>(text));
  if (!visible) return;
  SendMessageA(bar, WM_SETREDRAW, TRUE, 0);
  // Turning drawing off validates the whole bar, so every part is painted again.
  InvalidateRect(bar, nullptr, TRUE);
}

void PaintStatusNow(HWND bar) {
  if (bar) UpdateWindow(bar);
}

void SetStatusParts(HWND bar, int count, const int* rightEdges) {
  if (!bar) return;
  SendMessageA(bar, SB_SETPARTS, static_cast<WPARAM>(count),
               reinterpret_cast<LPARAM>(rightEdges));
}

void ShowStatusString(HWND bar, UINT stringId) {
  char text[512];
  if (LoadStringA(AppInstance(), stringId, text, sizeof text) <= 0) text[0] = '\0';
  SetStatusText(bar, 0, text);
}

void LayoutStatusParts(HWND bar, int right, const char* encodingName) {
  constexpr int kColumnPart = 100, kEncodingPart = 90;
  if (encodingName && encodingName[0]) {
    int edges[3] = {right - kColumnPart - kEncodingPart, right - kEncodingPart, right};
    SetStatusParts(bar, 3, edges);
    SetStatusText(bar, 2, encodingName);
  } else {
    int edges[2] = {right - kColumnPart, right};
    SetStatusParts(bar, 2, edges);
  }
}
