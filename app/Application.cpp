// Start-up and the message loop: settings, the frame, the accelerators, the recent files and the
// document named on the command line.
#include "app/Application.h"

#include <commctrl.h>

#include "app/Frame.h"
#include "app/Open.h"
#include "app/RecentFiles.h"
#include "app/View.h"
#include "core/document/List.h"
#include "loading/Loader.h"
#include "interaction/FindDialog.h"
#include "resources/resource.h"
#include "settings/Settings.h"
#include "system/DialogPlacement.h"
#include "system/Instance.h"

namespace {

// How long a frame about to show waits for its document: for the first text at most
// kFirstTextWait, and from the first text on kRestWait more for the rest. A small document is
// thus read and laid out before the first frame, which shows it with the status it ends with;
// a larger one shows its first page while the rest loads.
constexpr DWORD kFirstTextWait = 250; // ms
constexpr DWORD kRestWait = 10;       // ms
constexpr DWORD kWaitSlice = 5;       // ms; a loader may end without a word (an unreadable file)

bool HasLines(const ViewState& state) { return state.Lines && state.Lines->next; }

// Handles what waits (no key can reach a hidden frame); false once the quit message came, which
// is posted again for the loop.
bool HandlePending() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return false;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return true;
}

// Receives the opened document's batches before the frame shows, until its load ends or the
// wait above is over.
void ReadBeforeShowing() {
  const ViewState& state = TheViewState();
  // A file that is not there sends nothing.
  if (!state.Loading || !state.LoadShown) return;
  DWORD deadline = GetTickCount() + kFirstTextWait;
  bool text = false;
  for (;;) {
    // Once the loader has ended, everything it sent is waiting: handled below.
    const bool ended = !LoaderRunning();
    if (!HandlePending() || !state.Loading || ended) return;
    const DWORD now = GetTickCount();
    if (!text && HasLines(state)) {
      text = true;
      if (static_cast<LONG>(deadline - (now + kRestWait)) > 0) deadline = now + kRestWait;
    }
    const LONG left = static_cast<LONG>(deadline - now);
    if (left <= 0) return;
    MsgWaitForMultipleObjects(0, nullptr, FALSE,
                              static_cast<DWORD>(left) < kWaitSlice ? left : kWaitSlice,
                              QS_ALLINPUT);
  }
}

} // namespace

HWND StartApplication(HINSTANCE instance, const char* commandTail, int show) {
  SetAppInstance(instance);
  // The document is read while the window is made; it is shown once the view can lay it out.
  StartEarlyLoading(commandTail);
  // The status bar, the up-down controls of the dialogs and the property sheet's tabs.
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  WNDCLASSEXA known = {};
  known.cbSize = sizeof known;
  if (!GetClassInfoExA(instance, kFrameClassName, &known) &&
      !RegisterFrameClass(instance, FrameWindowProc, kFrameClassName)) {
    EndEarlyLoader();
    return nullptr;
  }
  CentreDialogsOnOwners();
  WINDOWPLACEMENT placement = {};
  placement.length = sizeof placement;
  // A test's hooks on the load, set before the start, outlast the settings' read, so that the
  // early load and the opening's agree.
  ViewState& state = TheViewState();
  const BlockAllocator allocator = state.LineAllocator;
  const auto batchHook = state.BatchHook;
  LoadSettings(state, placement);
  state.LineAllocator = allocator;
  state.BatchHook = batchHook;
  HWND frame = MakeFrameWindow(instance, show, kFrameClassName, "Sendara", &placement);
  if (!frame) {
    EndEarlyLoader();
    return nullptr;
  }
  // The view is laid out: an early load counts its lines from now on.
  OfferLayoutToLoader(TheViewState().Layout);
  LoadRecentFiles(frame);
  OpenDocument(ViewWindow(frame), commandTail);
  EndEarlyLoader(); // the opening took the early load, or refused its file after all
  ReadBeforeShowing();
  ShowFrameWindow(frame);
  return frame;
}

int RunApplication(HINSTANCE instance, const char* commandTail, int show) {
  HWND frame = StartApplication(instance, commandTail, show);
  if (!frame) return 0;
  HACCEL accelerators = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(IDA_FRAME));
  MSG message;
  BOOL got;
  while ((got = GetMessageA(&message, nullptr, 0, 0)) != 0) {
    if (got == -1) return 0;
    // The open search dialog's keys are its own: Enter searches, Ctrl+C copies its text.
    if (RouteFindDialogMessage(&message)) continue;
    if (accelerators && TranslateAcceleratorA(frame, accelerators, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return static_cast<int>(message.wParam);
}
