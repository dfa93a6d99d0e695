// Go-to-line and the mouse wheel.
#include "interaction/Navigation.h"

#include <commctrl.h>

#include <climits>

#include "system/Instance.h"
#include "core/rules/NavigationRules.h"
#include "render/Geometry.h"
#include "resources/resource.h"

namespace {

constexpr int kLineField = 1022;
constexpr int kLineSpin = 1025;

int s_lineNumber = 0;     // the number the dialog shows; lives for the process
int s_wheelRemainder = 0; // partial wheel deltas not yet a notch
int s_zoomRemainder = 0;  // the same for the wheel with Ctrl held

// Reads the field (at most 511 bytes) into the remembered number and returns it.
int StoreLineField(HWND dialog) {
  char text[512] = {};
  GetDlgItemTextA(dialog, kLineField, text, sizeof text);
  s_lineNumber = ParseLineNumber(text);
  return s_lineNumber;
}

INT_PTR CALLBACK GoToLineProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
  case WM_INITDIALOG: {
    // A spin range of its own: the control's default (100 down to 0) runs backwards and stops
    // at 100.
    SendDlgItemMessageA(dialog, kLineSpin, UDM_SETRANGE32, 0, INT_MAX);
    char text[16];
    wsprintfA(text, "%d", s_lineNumber);
    SetDlgItemTextA(dialog, kLineField, text);
    return TRUE;
  }
  case WM_COMMAND:
    if (LOWORD(wParam) == IDOK) {
      EndDialog(dialog, StoreLineField(dialog));
      return TRUE;
    }
    if (LOWORD(wParam) == IDCANCEL) {
      StoreLineField(dialog);
      EndDialog(dialog, -1);
      return TRUE;
    }
    return FALSE;
  case WM_SYSCOMMAND:
    if ((wParam & 0xFFF0) == SC_CLOSE) StoreLineField(dialog); // then closes as cancelled
    return FALSE;
  default:
    return FALSE;
  }
}

} // namespace

int GoToLineDialog(HWND owner) {
  const INT_PTR r =
      DialogBoxParamA(AppInstance(), MAKEINTRESOURCEA(IDD_GO_TO_LINE), owner, GoToLineProc, 0);
  return r == -1 ? -1 : static_cast<int>(r); // -1 also when it could not be shown
}

void GoToLine(const ViewContext& v) {
  const int n = GoToLineDialog(v.view);
  if (n <= -1) return; // a negative number behaves like Cancel
  ScrollToColumn(v, n - 1);
}

void ScrollByWheel(const ViewContext& v, WPARAM wParam) {
  const int notches = TakeWheelNotches(s_wheelRemainder, GET_WHEEL_DELTA_WPARAM(wParam));
  if (notches == 0) return;
  UINT lines = 3;
  if (!SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &lines, 0)) lines = 3;
  if (lines == 0) return;
  // Towards the user (a negative delta) goes on towards the end: the bar's "up" requests.
  const bool page = lines == WHEEL_PAGESCROLL;
  const int code =
      notches < 0 ? (page ? SB_PAGEUP : SB_LINEUP) : (page ? SB_PAGEDOWN : SB_LINEDOWN);
  const long long count = (notches < 0 ? -static_cast<long long>(notches) : notches) *
                          (page ? 1LL : static_cast<long long>(lines));
  for (long long i = 0; i < count; ++i) {
    const int before = TopColumn(v.view);
    ScrollStep(v, code);
    if (TopColumn(v.view) == before) break; // at an end: the rest would change nothing
  }
}

void ZoomByWheel(const ViewContext& v, WPARAM wParam) {
  const int notches = TakeWheelNotches(s_zoomRemainder, GET_WHEEL_DELTA_WPARAM(wParam));
  const WPARAM command = notches > 0 ? ID_ZOOM_IN : ID_ZOOM_OUT;
  for (int i = notches < 0 ? -notches : notches; i > 0; --i)
    SendMessageA(v.view, WM_COMMAND, command, 0);
}
