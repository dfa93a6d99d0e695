// The pending return to the last-read position.
#include "render/Restore.h"

// Wraps one flag in the view state; ending a pending return also invalidates the whole view, while
// dropping it only clears the flag.
bool RestoreIsPending(const ViewState& state) { return state.RestorePending != 0; }

void AwaitLastReadRestore(ViewState& state) { state.RestorePending = 1; }

void DropPendingRestore(ViewState& state) { state.RestorePending = 0; }

void EndPendingRestore(HWND view, ViewState& state) {
  if (!RestoreIsPending(state)) return;
  InvalidateRgn(view, nullptr, TRUE);
  state.RestorePending = 0;
}
