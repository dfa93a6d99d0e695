// The view window: home of the one ViewState, its attachment and the document reset, and the
// routing of the view's messages to the operations that own them.
#include "app/View.h"

#include <shellapi.h>

#include <new>

#include "app/Commands.h"
#include "app/Frame.h"
#include "app/Open.h"
#include "app/StatusBar.h"
#include "bookmarks/BookmarkCommands.h"
#include "core/document/List.h"
#include "core/layout/ColumnMap.h"
#include "core/layout/Notes.h"
#include "core/storage/BookmarkStore.h"
#include "interaction/Navigation.h"
#include "interaction/Selection.h"
#include "loading/Loader.h"
#include "render/Fonts.h"
#include "render/Geometry.h"
#include "render/Painter.h"
#include "render/PictureCache.h"
#include "resources/resource.h"
#include "core/search/Matches.h"

// Creates the view's child window and turns its messages into calls on layout, painting,
// scrolling, selection and commands. The window's user data ties it to a ViewState: it is zero
// until AttachViewState stores a pointer and again after DetachViewState, so a context can carry a
// null state. ResetDocument clears the lines, matches and selection but keeps the attachment,
// fonts and bookmarks; detaching also deletes the fonts.
const char kViewClassName[] = "view";

static ViewState s_state;

ViewState& TheViewState() { return s_state; }

namespace {

// The program's side of the view: the frame's status bar and menu, the frame as the owner.
class FrameHost final : public ViewHost {
public:
  void SetStatusText(HWND view, int part, const char* text) override {
    ::SetStatusText(StatusBarOf(view), part, text);
  }
  void CommandStatesChanged(HWND view) override { UpdateCommandStates(view); }
  // A frame still waiting for its document to show is shown before anything is put over it.
  HWND DialogOwner(HWND view) override {
    HWND frame = FrameOf(view);
    ShowFrameWindow(frame);
    return frame;
  }
  void PaintStatusNow(HWND view) override { ::PaintStatusNow(StatusBarOf(view)); }
};

FrameHost s_frameHost;

} // namespace

ViewContext ViewContextOf(HWND view) { return ViewContext{view, GetViewState(view), &s_frameHost}; }

ViewState* GetViewState(HWND view) {
  if (!view) return nullptr;
  return reinterpret_cast<ViewState*>(GetWindowLongPtrA(view, GWLP_USERDATA));
}

BOOL RegisterViewClass(HINSTANCE instance, WNDPROC proc, const char* className) {
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(nullptr, MAKEINTRESOURCEA(32512)); // IDI_APPLICATION
  wc.hCursor = LoadCursorA(instance, MAKEINTRESOURCEA(IDC_VIEW_CURSOR));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  wc.lpszClassName = className;
  return RegisterClassExA(&wc) != 0;
}

HWND CreateViewWindow(HWND frame, HINSTANCE instance, const char* className) {
  WNDCLASSEXA existing = {};
  existing.cbSize = sizeof existing;
  // Registering a class name twice fails, so a class that already exists is reused.
  if (!GetClassInfoExA(instance, className, &existing) &&
      !RegisterViewClass(instance, ViewWindowProc, className))
    return nullptr;
  // Messages sent during this call, WM_SIZE among them, find no state, since AttachViewState needs
  // the finished window.
  return CreateWindowExA(WS_EX_CLIENTEDGE, className, "txtview", WS_CHILD | WS_VISIBLE | WS_HSCROLL,
                         0, 0, 100, 100, frame, reinterpret_cast<HMENU>(IDC_VIEW), instance,
                         nullptr);
}

// Whether a load runs (bit 0) and how many ended in this run (the bits above): what a program
// driving this one waits on instead of guessing from the status bar.
static LRESULT LoadStateAnswer(const ViewContext& v) {
  if (!v.state) return 0;
  return static_cast<LRESULT>((v.state->LoadsEnded << 1) | (v.state->Loading ? 1u : 0u));
}

static void OnViewDestroy(const ViewContext& v) {
  // Saving comes first because detaching runs ResetDocument, which frees the lines while the
  // bookmark list is still there.
  SaveBookmarks(v);
  DetachViewState(v.view);
}

// The state is resolved once per message, and the context handed to the message's operation.
LRESULT CALLBACK ViewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    return 0;
  }
  const ViewContext v = ViewContextOf(window);
  switch (message) {
  case WM_DESTROY:
    OnViewDestroy(v);
    return 0;
  case WM_SIZE:
    RelayoutView(v);
    return 0;
  case WM_PAINT:
    PaintView(v);
    return 0;
  case WM_ERASEBKGND:
    return EraseViewBackground(v, reinterpret_cast<HDC>(wParam));
  case WM_COMMAND:
    DispatchCommand(v, LOWORD(wParam), lParam, HIWORD(wParam));
    return 0;
  case WM_HSCROLL:
    ScrollStep(v, LOWORD(wParam));
    return 0;
  case WM_MOUSEMOVE:
    DragSelect(v, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)), wParam);
    return 0;
  case WM_LBUTTONDOWN:
    PressView(v);
    return 0;
  case WM_LBUTTONUP:
    ReleaseView(v);
    return 0;
  case WM_RBUTTONDOWN:
    ShowViewMenu(v);
    return 0;
  case WM_MOUSEWHEEL:
    if (GET_KEYSTATE_WPARAM(wParam) & MK_CONTROL)
      ZoomByWheel(v, wParam);
    else
      ScrollByWheel(v, wParam);
    return 0;
  case WM_DROPFILES:
    OpenDroppedFile(v, reinterpret_cast<HDROP>(wParam));
    return 0;
  case WM_LOAD_STATE:
    return LoadStateAnswer(v);
  case WM_RENDERFORMAT:
    RenderCopiedFormat(v, static_cast<UINT>(wParam));
    return 0;
  case WM_RENDERALLFORMATS:
    if (v.state) RenderAllCopiedFormats(*v.state);
    return 0;
  case WM_DESTROYCLIPBOARD:
    if (v.state) ForgetCopiedText(*v.state);
    return 0;
  default:
    return DefWindowProcA(window, message, wParam, lParam);
  }
}

void AttachViewState(HWND view, ViewState* state) {
  DetachViewState(view);
  SetWindowLongPtrA(view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
  state->Lines = nullptr;
  FreeColumnMap(state->Columns); // one left from an earlier attachment
  state->Columns = NewColumnMap(); // null when out of memory: a relayout makes one again
  state->Pictures = nullptr;
  state->Glyphs = NewGlyphCache(); // null when out of memory: glyphs are drawn without one
  state->PaintNotes = new (std::nothrow) LineNotes(); // null: each paint reads into its own
  state->Loading = 0;
  state->LoadShown = 0;
  state->Search.matches = nullptr;
  state->Search.current = 0;
  state->SelectionRange = Selection{};
  CreateSlotFonts(view, &state->TextFont);
  CreateSlotFonts(view, &state->RubyFont);
  // A list left from an earlier attachment of the same state would otherwise leak.
  if (state->Bookmarks) FreeBookmarkList(state->Bookmarks);
  state->Bookmarks = NewList();
  state->BookmarksChanged = 0;
  state->BookmarksSettled = 0;
}

void DetachViewState(HWND view) {
  ViewState* state = GetViewState(view);
  if (!state) return;
  SetWindowLongPtrA(view, GWLP_USERDATA, 0);
  ResetDocument(state);
  delete state->PaintNotes;
  state->PaintNotes = nullptr;
  DeleteSlotFonts(&state->TextFont);
  DeleteSlotFonts(&state->RubyFont);
  FreeGlyphCache(state->Glyphs);
  FreeColumnMap(state->Columns);
  state->Columns = nullptr;
}

void ResetDocument(ViewState* state) {
  // A copy the clipboard has not asked for yet is made while its lines are still there.
  RenderAllCopiedFormats(*state);
  state->RowsPerColumn = -1;
  StopLoader();
  state->Loading = 0;
  state->LoadShown = 0;
  state->Incomplete = 0;
  state->LoadFailure = 0;
  if (state->Lines) state->Lines = FreeLinesKeepingBlocks(state->Lines);
  ResizeColumnMap(state->Columns, 0);
  FreePictureCache(state->Pictures); // a reload reads the pictures again
  if (state->PaintNotes) { // the room of the longest line painted goes with the lines
    delete state->PaintNotes;
    state->PaintNotes = new (std::nothrow) LineNotes(); // null: each paint reads into its own
  }
  ClearMatches(state->Search);
  state->SelectionRange = Selection{};
}
