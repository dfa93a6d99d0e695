// Centring dialogs on their owners: directly for a dialog being made, and through a CBT hook for
// the dialogs whose procedure is the system's (message boxes, common dialogs, property sheets).
#include "system/DialogPlacement.h"

#include <cstring>

namespace {

// Set on a dialog once it has been placed: a later activation (after a nested prompt closes, or
// one the reader moved) leaves it where it is.
constexpr char kPlacedProperty[] = "Sendara.Placed";

HHOOK s_hook;

LRESULT CALLBACK PlaceOnActivation(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    HWND window = reinterpret_cast<HWND>(wParam);
    char cls[16] = "";
    GetClassNameA(window, cls, sizeof cls);
    if (std::strcmp(cls, "#32770") == 0 && GetWindow(window, GW_OWNER) &&
        !GetPropA(window, kPlacedProperty)) {
      SetPropA(window, kPlacedProperty, reinterpret_cast<HANDLE>(1));
      CentreOnOwner(window);
    }
  }
  return CallNextHookEx(s_hook, code, wParam, lParam);
}

} // namespace

void CentreOnOwner(HWND dialog) {
  HWND owner = GetWindow(dialog, GW_OWNER);
  if (owner) owner = GetAncestor(owner, GA_ROOT);
  RECT box, over;
  if (!GetWindowRect(dialog, &box)) return;
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoA(MonitorFromWindow(owner ? owner : dialog, MONITOR_DEFAULTTONEAREST),
                       &monitor))
    return;
  const RECT& work = monitor.rcWork;
  // A hidden or minimised owner has no place to centre on: the work area serves.
  if (!owner || IsIconic(owner) || !IsWindowVisible(owner) || !GetWindowRect(owner, &over))
    over = work;
  const int width = box.right - box.left, height = box.bottom - box.top;
  int x = over.left + ((over.right - over.left) - width) / 2;
  int y = over.top + ((over.bottom - over.top) - height) / 2;
  if (x + width > work.right) x = work.right - width;
  if (y + height > work.bottom) y = work.bottom - height;
  if (x < work.left) x = work.left;
  if (y < work.top) y = work.top;
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CentreDialogsOnOwners() {
  if (!s_hook) s_hook = SetWindowsHookExA(WH_CBT, PlaceOnActivation, nullptr, GetCurrentThreadId());
}
