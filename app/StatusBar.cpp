// The application's one status bar: a common-control status window at the frame's bottom, with
// two parts, or three while an encoding is chosen.
#include "app/StatusBar.h"

#include <commctrl.h>

#include <cstring>

#include "system/Instance.h"
#include "resources/resource.h"

static HWND s_statusBar;
static char s_encodingName[64]; // part 2's text; empty: no part 2

HWND CreateStatusBar(HWND parent) {
  // The status class lives in the common controls, which register it only on request.
  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES};
  InitCommonControlsEx(&icc);
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(parent, GWLP_HINSTANCE));
  s_statusBar = CreateWindowExA(0, STATUSCLASSNAMEA, nullptr,
                                WS_CHILD | WS_VISIBLE | CCS_BOTTOM | SBARS_SIZEGRIP, 0, 0, 0, 0,
                                parent, reinterpret_cast<HMENU>(IDC_STATUS), instance, nullptr);
  return s_statusBar;
}

HWND StatusBarWindow() { return s_statusBar; }

void DestroyStatusBar() {
  HWND bar = s_statusBar;
  s_statusBar = nullptr; // every status operation after this does nothing
  if (bar) DestroyWindow(bar);
}

void SetStatusText(int part, const char* text) {
  if (!s_statusBar) return;
  // The length may count characters rather than bytes; a code page 932 character takes at most
  // two bytes, so a text of fewer than half the buffer's size always fits.
  const WPARAM which = static_cast<WPARAM>(part);
  const size_t length = LOWORD(SendMessageA(s_statusBar, SB_GETTEXTLENGTHA, which, 0));
  char shown[512];
  if (length < sizeof shown / 2) {
    shown[0] = '\0';
    SendMessageA(s_statusBar, SB_GETTEXTA, which, reinterpret_cast<LPARAM>(shown));
    if (text && std::strcmp(shown, text) == 0) return;
  }
  // The control repaints at once on a new text, a round trip to the window system that costs
  // milliseconds; the texts set while one message is handled are painted together with the next
  // paint instead (PaintStatusNow paints them at once).
  // A hidden bar (full screen) paints nothing and stays hidden: turning drawing on shows it.
  const bool visible = (GetWindowLongA(s_statusBar, GWL_STYLE) & WS_VISIBLE) != 0;
  if (visible) SendMessageA(s_statusBar, WM_SETREDRAW, FALSE, 0);
  SendMessageA(s_statusBar, SB_SETTEXTA, which, reinterpret_cast<LPARAM>(text));
  if (!visible) return;
  SendMessageA(s_statusBar, WM_SETREDRAW, TRUE, 0);
  // Turning drawing off validates the whole bar, so every part is painted again.
  InvalidateRect(s_statusBar, nullptr, TRUE);
}

void PaintStatusNow() {
  if (s_statusBar) UpdateWindow(s_statusBar);
}

void SetStatusParts(int count, const int* rightEdges) {
  if (!s_statusBar) return;
  SendMessageA(s_statusBar, SB_SETPARTS, static_cast<WPARAM>(count),
               reinterpret_cast<LPARAM>(rightEdges));
}

void ShowStatusString(UINT stringId) {
  char text[512];
  if (LoadStringA(AppInstance(), stringId, text, sizeof text) <= 0) text[0] = '\0';
  SetStatusText(0, text);
}

void LayoutStatusParts(int right) {
  constexpr int kColumnPart = 100, kEncodingPart = 90;
  if (s_encodingName[0]) {
    int edges[3] = {right - kColumnPart - kEncodingPart, right - kEncodingPart, right};
    SetStatusParts(3, edges);
    SetStatusText(2, s_encodingName);
  } else {
    int edges[2] = {right - kColumnPart, right};
    SetStatusParts(2, edges);
  }
}

void SetStatusEncoding(const char* name) {
  lstrcpynA(s_encodingName, name ? name : "", sizeof s_encodingName);
  if (!s_statusBar) return;
  RECT bar;
  GetClientRect(s_statusBar, &bar);
  LayoutStatusParts(bar.right);
}
