// Start-up and the message loop: settings, the frame, the accelerators, the recent files and the
// document named on the command line.
#include "app/Application.h"

#include <commctrl.h>

#include "app/Frame.h"
#include "app/Open.h"
#include "app/RecentFiles.h"
#include "app/View.h"
#include "loading/Loader.h"
#include "interaction/FindDialog.h"
#include "resources/resource.h"
#include "settings/Settings.h"
#include "system/DialogPlacement.h"
#include "system/Instance.h"

int RunApplication(HINSTANCE instance, const char* commandTail, int show) {
  SetAppInstance(instance);
  // The document is read while the window is made; it is shown once the view can lay it out.
  StartEarlyLoading(commandTail);
  // The status bar, the up-down controls of the dialogs and the property sheet's tabs.
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  if (!RegisterFrameClass(instance, FrameWindowProc, kFrameClassName)) {
    EndEarlyLoader();
    return 0;
  }
  CentreDialogsOnOwners();
  WINDOWPLACEMENT placement = {};
  placement.length = sizeof placement;
  LoadSettings(TheViewState(), placement);
  HWND frame = CreateFrameWindow(instance, show, kFrameClassName, "Sendara", &placement);
  if (!frame) {
    EndEarlyLoader();
    return 0;
  }
  // The view is laid out: an early load counts its lines from now on.
  OfferLayoutToLoader(TheViewState().Layout);
  HACCEL accelerators = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(IDA_FRAME));
  LoadRecentFiles(frame);
  OpenDocument(ViewWindow(frame), commandTail);
  EndEarlyLoader(); // the opening took the early load, or refused its file after all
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
