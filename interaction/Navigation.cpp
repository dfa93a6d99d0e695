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

constexpr char kNumberProperty[] = "Sendara.GoToLine";

// Reads the field (at most 511 bytes) into the remembered number and returns it.
int StoreLineField(HWND dialog) {
  char text[512] = {};
  GetDlgItemTextA(dialog, kLineField, text, sizeof text);
  const int n = ParseLineNumber(text);
  if (auto* number = static_cast<int32_t*>(GetPropA(dialog, kNumberProperty))) *number = n;
  return n;
}

INT_PTR CALLBACK GoToLineProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_INITDIALOG: {
    // The number to show, handed over by GoToLineDialog, and where the one typed is kept.
    auto* number = reinterpret_cast<int32_t*>(lParam);
    SetPropA(dialog, kNumberProperty, number);
    // A spin range of its own: the control's default (100 down to 0) runs backwards and stops
    // at 100.
    SendDlgItemMessageA(dialog, kLineSpin, UDM_SETRANGE32, 0, INT_MAX);
    char text[16];
    wsprintfA(text, "%d", number ? static_cast<int>(*number) : 0);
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
  case WM_DESTROY:
    RemovePropA(dialog, kNumberProperty);
    return FALSE;
  default:
    return FALSE;
  }
}

} // namespace

int GoToLineDialog(HWND owner, int32_t* number) {
  const INT_PTR r = DialogBoxParamA(AppInstance(), MAKEINTRESOURCEA(IDD_GO_TO_LINE), owner,
                                    GoToLineProc, reinterpret_cast<LPARAM>(number));
  return r == -1 ? -1 : static_cast<int>(r); // -1 also when it could not be shown
}

void GoToLine(const ViewContext& v) {
  if (!v.state) return;
  const int n = GoToLineDialog(v.view, &v.state->GoToLineNumber);
  if (n <= -1) return; // a negative number behaves like Cancel
  ScrollToColumn(v, n - 1);
}

void ScrollByWheel(const ViewContext& v, WPARAM wParam) {
  if (!v.state) return;
  int remainder = v.state->WheelRemainder;
  const int notches = TakeWheelNotches(remainder, GET_WHEEL_DELTA_WPARAM(wParam));
  v.state->WheelRemainder = remainder;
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
  if (!v.state) return;
  int remainder = v.state->ZoomRemainder;
  const int notches = TakeWheelNotches(remainder, GET_WHEEL_DELTA_WPARAM(wParam));
  v.state->ZoomRemainder = remainder;
  const WPARAM command = notches > 0 ? ID_ZOOM_IN : ID_ZOOM_OUT;
  for (int i = notches < 0 ? -notches : notches; i > 0; --i)
    SendMessageA(v.view, WM_COMMAND, command, 0);
}
