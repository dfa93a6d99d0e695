// What code below app/ works with: the view window, its state and the host through which it
// tells the program what changed. The view's window procedure resolves the state once per
// message and passes this down; nothing below app/ looks the state up by the window again or
// calls a function of app/.
#pragma once
#include <windows.h>
#include "viewstate/ViewState.h"

// What lower code tells the program. app/ implements it with the frame's status bar and menu;
// the in-process tests implement it with a recorder.
class ViewHost {
public:
  // Status part 0 (progress and results) or 1 (the column number).
  virtual void SetStatusText(int part, const char* text) = 0;
  // What the command table's rules read (the document, the load, the selection) may have
  // changed; cheap when nothing did.
  virtual void CommandStatesChanged(HWND view) = 0;
  // The window that owns the view's dialogs: the frame.
  virtual HWND DialogOwner(HWND view) = 0;
  // Status texts are painted with the next paint; this paints them at once, before work long
  // enough for the user to watch them.
  virtual void PaintStatusNow() {}

protected:
  ~ViewHost() = default;
};

struct ViewContext {
  HWND view;
  ViewState* state; // null while none is attached
  ViewHost* host;   // never null
};

// String `stringId` of the program in status part 0 (empty when there is none).
void ShowStatusString(const ViewContext& v, UINT stringId);
// Status part 0 at rest: "ファイルを読み込んでいます。" while a load runs, from its first moment to
// its end, else empty. What shows a passing text (reading bookmarks, a relayout) puts this back.
void ShowRestingStatus(const ViewContext& v);
