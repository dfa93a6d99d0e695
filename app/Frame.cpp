// The frame window: its class, creation and placement, the layout of the view and the status
// bar, the clipboard-viewer chain that keeps "open from clipboard" in step, and shut-down.
#include "app/Frame.h"

#include <algorithm>
#include <cstdint>
#include <shellapi.h>

#include "app/Commands.h"
#include "app/RecentFiles.h"
#include "app/StatusBar.h"
#include "app/View.h"
#include "bookmarks/BookmarkCommands.h"
#include "core/text/Encoding.h"
#include "core/document/List.h"
#include "loading/Loader.h"
#include "interaction/FindDialog.h"
#include "resources/resource.h"
#include "settings/Settings.h"
#include "core/text/PathText.h"
#include "system/FileDialogs.h"
#include "system/Instance.h"
#include "system/LateBinding.h"
#include "system/WindowRecord.h"

const char kFrameClassName[] = "Sendara";

namespace {

// What full screen replaced, put back when it ends.
struct FullScreen {
  bool on;
  LONG style;
  HMENU menu;
  WINDOWPLACEMENT placement;
};

// The frame's own state: made with the window (WM_NCCREATE), kept as its property, freed with it
// (WM_NCDESTROY).
struct FrameRecord {
  HWND view;
  HWND statusBar;         // null once the close has destroyed it
  char encodingName[64];  // the status bar's part 2; empty: no part 2
  HWND nextViewer;    // the next window of the clipboard-viewer chain, or none
  bool inViewerChain; // joined; the chain is left even when we are its only member
  bool clipboardText; // the clipboard held text at its last change
  FullScreen fullScreen;
  // The placement applied when it differs from the stored one, which SaveSettings then keeps as
  // long as the frame still has it: the stored values change only when the user moves the window.
  WINDOWPLACEMENT appliedPlacement;
  bool placementAdjusted;
  bool adjustmentToRecord; // placementAdjusted is taken once the frame is shown
  int showCommand;         // how the frame is shown once it is made (ShowFrameWindow)
  CommandTrace trace;
  ShownCommands shown;
  // A close asked while a dialog or prompt of the program is up (it disables the frame) would
  // destroy the windows that prompt's caller goes on to use: it waits until the frame is enabled
  // again. One asked while the close's own prompts are up is the same close.
  bool closeDeferred;
  bool closing;
};

constexpr char kFrameProperty[] = "Sendara.Frame";

FrameRecord* RecordOf(HWND frame) {
  return frame ? static_cast<FrameRecord*>(GetPropA(frame, kFrameProperty)) : nullptr;
}

} // namespace

HWND FrameOf(HWND view) {
  HWND root = view ? GetAncestor(view, GA_ROOT) : nullptr;
  if (root) return root;
  // Without a view: the frame of this thread, the one window that holds a frame record.
  return ThreadWindowWith(kFrameProperty);
}

HWND ViewWindow(HWND frame) {
  const FrameRecord* record = RecordOf(frame);
  return record ? record->view : nullptr;
}

BOOL RegisterFrameClass(HINSTANCE instance, WNDPROC proc, const char* className) {
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_SENDARA));
  wc.hIconSm = static_cast<HICON>(
      LoadImageA(instance, MAKEINTRESOURCEA(IDI_SENDARA), IMAGE_ICON, 16, 16, 0));
  wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)); // IDC_ARROW
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszMenuName = MAKEINTRESOURCEA(IDM_FRAME);
  wc.lpszClassName = className;
  return RegisterClassExA(&wc) != 0;
}

// Edges are subtracted as the 32-bit values they are stored as: a hostile placement wraps
// instead of overflowing, and the defaults give CW_USEDEFAULT (0x80000000).
static int EdgeDistance(LONG from, LONG to) {
  return static_cast<int>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
}

// A show command that would leave the only window of the program hidden, or that the platform
// does not know, shows it normally instead.
static int UsableShowCommand(UINT showCmd) {
  if (showCmd == SW_HIDE || showCmd > SW_MAX) return SW_SHOWNORMAL;
  return static_cast<int>(showCmd);
}

// The smallest frame a stored placement may give: the menu, a few columns and the status bar.
constexpr int kMinFrameWidth = 320;
constexpr int kMinFrameHeight = 240;

// Keeps a stored window on the work area of the monitor nearest to it: at least the minimum
// size, at most the work area, and wholly inside it.
static void KeepOnScreen(int& x, int& y, int& width, int& height) {
  const long long right = static_cast<long long>(x) + (width > 0 ? width : 1);
  const long long bottom = static_cast<long long>(y) + (height > 0 ? height : 1);
  auto clampLong = [](long long v) {
    return static_cast<LONG>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
  };
  const RECT stored = {x, y, clampLong(right), clampLong(bottom)};
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoA(MonitorFromRect(&stored, MONITOR_DEFAULTTONEAREST), &monitor)) return;
  const RECT& work = monitor.rcWork;
  const int workWidth = work.right - work.left, workHeight = work.bottom - work.top;
  width = std::max(width, std::min(kMinFrameWidth, workWidth));
  height = std::max(height, std::min(kMinFrameHeight, workHeight));
  width = std::min(width, workWidth);
  height = std::min(height, workHeight);
  x = std::max(static_cast<int>(work.left), std::min(x, static_cast<int>(work.right) - width));
  y = std::max(static_cast<int>(work.top), std::min(y, static_cast<int>(work.bottom) - height));
}

bool FrameKeepsAdjustedPlacement(HWND frame) {
  const FrameRecord* record = RecordOf(frame);
  if (!record || !record->placementAdjusted) return false;
  WINDOWPLACEMENT now = {};
  now.length = sizeof now;
  if (!GetWindowPlacement(frame, &now)) return false;
  return now.showCmd == record->appliedPlacement.showCmd &&
         EqualRect(&now.rcNormalPosition, &record->appliedPlacement.rcNormalPosition);
}

// Show commands of a frame that stays hidden until ShowFrameWindow, so that what is done before
// (a small document read and laid out) is drawn once, in the first frame: the window shown at the
// size it was placed at, or maximized. A minimized one lays nothing out: it is shown at once.
static bool ShowsLater(int show) {
  switch (show) {
  case SW_SHOWNORMAL:
  case SW_SHOW:
  case SW_SHOWNA:
  case SW_SHOWNOACTIVATE:
  case SW_RESTORE:
  case SW_SHOWDEFAULT:
  case SW_SHOWMAXIMIZED:
    return true;
  default:
    return false;
  }
}

// The client size the frame will have once shown with `show`: its own, or maximized, the work
// area of its monitor less the caption and a menu bar of one line, its borders lying outside.
// A guess that turns out wrong costs only a layout more as the frame shows.
static SIZE ClientSizeOnShowing(HWND frame, int show) {
  RECT client;
  GetClientRect(frame, &client);
  SIZE size = {client.right, client.bottom};
  if (show != SW_SHOWMAXIMIZED) return size;
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  RECT extents = {0, 0, 0, 0};
  if (!GetMonitorInfoA(MonitorFromWindow(frame, MONITOR_DEFAULTTONEAREST), &monitor) ||
      !AdjustWindowRectEx(&extents, static_cast<DWORD>(GetWindowLongA(frame, GWL_STYLE)), TRUE,
                          static_cast<DWORD>(GetWindowLongA(frame, GWL_EXSTYLE))))
    return size;
  const RECT& work = monitor.rcWork;
  size.cx = work.right - work.left;
  size.cy = (work.bottom - work.top) + extents.top + extents.bottom; // extents.top is negative
  return size;
}

HWND CreateFrameWindow(HINSTANCE instance, int show, const char* className, const char* title,
                       const WINDOWPLACEMENT* placement) {
  HWND frame = MakeFrameWindow(instance, show, className, title, placement);
  if (frame) ShowFrameWindow(frame);
  return frame;
}

HWND MakeFrameWindow(HINSTANCE instance, int show, const char* className, const char* title,
                     const WINDOWPLACEMENT* placement) {
  int x = 0, y = 0, width = CW_USEDEFAULT, height = CW_USEDEFAULT;
  if (placement) {
    x = placement->rcNormalPosition.left;
    y = placement->rcNormalPosition.top;
    width = EdgeDistance(placement->rcNormalPosition.left, placement->rcNormalPosition.right);
    height = EdgeDistance(placement->rcNormalPosition.top, placement->rcNormalPosition.bottom);
    if (width != CW_USEDEFAULT && height != CW_USEDEFAULT) KeepOnScreen(x, y, width, height);
  }
  // Dropped files are accepted from the start by the style DragAcceptFiles would set, which
  // needs no shell library at start-up.
  HWND frame =
      CreateWindowExA(WS_EX_ACCEPTFILES, className, title, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, x,
                      y, width, height, nullptr, nullptr, instance, nullptr);
  if (!frame) return nullptr;
  FrameRecord* record = RecordOf(frame);
  if (placement && record) {
    WINDOWPLACEMENT applied = *placement;
    applied.length = sizeof applied;
    applied.showCmd = UsableShowCommand(placement->showCmd);
    // What the frame would have without an adjustment: the stored edges, or without a stored
    // size the system's choice.
    RECT unadjusted = placement->rcNormalPosition;
    if (width == CW_USEDEFAULT || height == CW_USEDEFAULT) {
      // No stored size: keep the size the system chose rather than apply the marker as edges,
      // brought onto the screen like a stored one (beside a stored position far off the screen
      // the system's choice is a sliver in the corner).
      WINDOWPLACEMENT current = {};
      current.length = sizeof current;
      GetWindowPlacement(frame, &current);
      unadjusted = current.rcNormalPosition;
      x = unadjusted.left;
      y = unadjusted.top;
      width = EdgeDistance(unadjusted.left, unadjusted.right);
      height = EdgeDistance(unadjusted.top, unadjusted.bottom);
      KeepOnScreen(x, y, width, height);
    }
    applied.rcNormalPosition = {x, y, x + width, y + height};
    show = static_cast<int>(applied.showCmd);
    // Placed hidden and shown later; a minimized one shows now.
    if (ShowsLater(show)) applied.showCmd = SW_HIDE;
    SetWindowPlacement(frame, &applied);
    // A placement that had to be brought onto the screen stays stored until the window moves;
    // otherwise the frame's placement is its own. Taken as the frame shows.
    record->adjustmentToRecord = !EqualRect(&applied.rcNormalPosition, &unadjusted);
  }
  if (record) record->showCommand = show;
  if (!ShowsLater(show)) {
    ShowFrameWindow(frame);
  } else {
    // A hidden window is sent its first WM_SIZE only as it shows: the children are laid out now,
    // so that the view lays its document out at the size it shows at.
    const SIZE size = ClientSizeOnShowing(frame, show);
    SendMessageA(frame, WM_SIZE, SIZE_RESTORED, MAKELPARAM(size.cx, size.cy));
  }
  return frame;
}

void ShowFrameWindow(HWND frame) {
  FrameRecord* record = RecordOf(frame);
  if (!record) return;
  if (!IsWindowVisible(frame)) {
    ShowWindow(frame, record->showCommand);
    UpdateWindow(frame);
  }
  if (record->adjustmentToRecord) {
    record->adjustmentToRecord = false;
    record->placementAdjusted = GetWindowPlacement(frame, &record->appliedPlacement) != FALSE;
  }
}

void LayoutStatusBar(HWND statusBar, RECT& rect) {
  if (!statusBar || !(GetWindowLongA(statusBar, GWL_STYLE) & WS_VISIBLE)) return;
  RECT bar;
  GetWindowRect(statusBar, &bar);
  int height = bar.bottom - bar.top;
  MoveWindow(statusBar, rect.left, rect.bottom - height, rect.right - rect.left, height, TRUE);
  rect.bottom -= height;
}

void LayoutChild(HWND child, const RECT& rect) {
  if (!child || !(GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE)) return;
  MoveWindow(child, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
}

void EnableMenuCommand(HWND frame, UINT id, BOOL enabled) {
  MENUITEMINFOA item = {};
  item.cbSize = sizeof item;
  item.fMask = MIIM_STATE;
  // The check mark of a chosen item (文字コード) stays; only the graying changes.
  const HMENU menu = GetMenu(frame);
  const UINT checked = GetMenuItemInfoA(menu, id, FALSE, &item) ? item.fState & MFS_CHECKED : 0;
  item.fState = (enabled ? 0 : MFS_GRAYED) | checked;
  SetMenuItemInfoA(menu, id, FALSE, &item);
}

namespace {

// The 文字コード items and the encodings they choose, in menu order.
struct EncodingCommand {
  UINT id;
  int encoding;
};
constexpr EncodingCommand kEncodingCommands[] = {
    {ID_ENCODING_AUTO, ENCODING_DETECT},     {ID_ENCODING_SHIFT_JIS, ENCODING_SHIFT_JIS},
    {ID_ENCODING_EUC_JP, ENCODING_EUC_JP},   {ID_ENCODING_ISO2022JP, ENCODING_ISO2022JP},
    {ID_ENCODING_UTF8, ENCODING_UTF8},       {ID_ENCODING_UTF16LE, ENCODING_UTF16LE},
    {ID_ENCODING_UTF16BE, ENCODING_UTF16BE},
};

} // namespace

int EncodingOfCommand(UINT id) {
  for (const EncodingCommand& c : kEncodingCommands)
    if (c.id == id) return c.encoding;
  return ENCODING_DETECT;
}

void ShowEncodingChoice(HWND frame) {
  UINT id = ID_ENCODING_AUTO;
  for (const EncodingCommand& c : kEncodingCommands)
    if (c.encoding == LoaderEncoding()) id = c.id;
  const HMENU menu = GetMenu(frame);
  char name[64] = "";
  if (menu) {
    CheckMenuRadioItem(menu, ID_ENCODING_AUTO, ID_ENCODING_UTF16BE, id, MF_BYCOMMAND);
    // The status bar names the choice as the menu does.
    if (id != ID_ENCODING_AUTO && GetMenuStringA(menu, id, name, sizeof name, MF_BYCOMMAND) <= 0)
      name[0] = '\0';
  }
  FrameRecord* record = RecordOf(frame);
  if (!record) return;
  lstrcpynA(record->encodingName, name, sizeof record->encodingName);
  if (!record->statusBar) return;
  RECT bar;
  GetClientRect(record->statusBar, &bar);
  LayoutStatusParts(record->statusBar, bar.right, record->encodingName);
}

void ShowLoadFailure(HWND frame, UINT messageId) {
  char text[512], title[64];
  if (LoadStringA(AppInstance(), messageId, text, sizeof text) <= 0) return;
  if (LoadStringA(AppInstance(), IDS_APP_NAME, title, sizeof title) <= 0)
    lstrcpyA(title, "Sendara");
  ShowFrameWindow(frame); // a frame still waiting for its document shows before the message
  MessageBoxA(frame, text, title, MB_OK | MB_ICONWARNING);
}

bool OpenHelpFile(HWND owner, const char* path) {
  char directory[kPathBufferSize];
  GetModuleDirectory(directory);
  // ShellExecute's result is an error code when it is 32 or less.
  const HINSTANCE result =
      LateShellExecuteA(owner, nullptr, path, nullptr, directory, SW_SHOWDEFAULT);
  return reinterpret_cast<INT_PTR>(result) > 32;
}

void SetCommandTrace(HWND frame, CommandTrace trace) {
  if (FrameRecord* record = RecordOf(frame)) record->trace = trace;
}

ShownCommands* ShownCommandsOf(HWND frame) {
  FrameRecord* record = RecordOf(frame);
  return record ? &record->shown : nullptr;
}

CommandTrace CommandTraceOf(HWND frame) {
  const FrameRecord* record = RecordOf(frame);
  return record ? record->trace : nullptr;
}

bool IsFullScreen(HWND frame) {
  const FrameRecord* record = RecordOf(frame);
  return record && record->fullScreen.on;
}

void ToggleFullScreen(HWND frame) {
  FrameRecord* record = RecordOf(frame);
  if (!record) return;
  FullScreen& full = record->fullScreen;
  if (full.on) {
    LeaveFullScreen(frame);
    return;
  }
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoA(MonitorFromWindow(frame, MONITOR_DEFAULTTONEAREST), &monitor)) return;
  full.placement = WINDOWPLACEMENT{};
  full.placement.length = sizeof full.placement;
  if (!GetWindowPlacement(frame, &full.placement)) return;
  full.style = GetWindowLongA(frame, GWL_STYLE);
  full.menu = GetMenu(frame);
  full.on = true;
  if (record->statusBar) ShowWindow(record->statusBar, SW_HIDE);
  SetMenu(frame, nullptr);
  SetWindowLongA(frame, GWL_STYLE, (full.style & ~(WS_OVERLAPPEDWINDOW | WS_MAXIMIZE)) | WS_POPUP);
  const RECT& r = monitor.rcMonitor;
  SetWindowPos(frame, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_FRAMECHANGED | SWP_SHOWWINDOW);
}

void LeaveFullScreen(HWND frame) {
  FrameRecord* record = RecordOf(frame);
  if (!record || !record->fullScreen.on) return;
  FullScreen& full = record->fullScreen;
  full.on = false;
  SetWindowLongA(frame, GWL_STYLE, full.style);
  SetMenu(frame, full.menu);
  if (record->statusBar) ShowWindow(record->statusBar, SW_SHOW);
  SetWindowPos(frame, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  SetWindowPlacement(frame, &full.placement);
  // The placement may equal the full-screen size's: lay the children out for the frame again.
  RECT client;
  GetClientRect(frame, &client);
  SendMessageA(frame, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
}

// In full screen the view's scroll bar and edge lie outside the frame: its client area is the
// frame's, and the bar, which holds the scroll position, keeps working unseen.
static void LayoutFullScreenView(HWND view, RECT rect) {
  RECT window, client;
  GetWindowRect(view, &window);
  GetClientRect(view, &client);
  POINT origin = {0, 0};
  ClientToScreen(view, &origin);
  const int left = origin.x - window.left;
  const int top = origin.y - window.top;
  const int right = (window.right - window.left) - left - client.right;
  const int bottom = (window.bottom - window.top) - top - client.bottom;
  rect.left -= left;
  rect.top -= top;
  rect.right += right;
  rect.bottom += bottom;
  LayoutChild(view, rect);
}

bool ClipboardTextNoticed(HWND frame) {
  const FrameRecord* record = RecordOf(frame);
  return !record || record->clipboardText;
}

static void FollowClipboard(FrameRecord& record) {
  UINT formats[] = {CF_UNICODETEXT, CF_TEXT};
  record.clipboardText = GetPriorityClipboardFormat(formats, 2) > 0;
  UpdateCommandStates(record.view);
}

static BOOL OnFrameNcCreate(HWND frame) {
  FrameRecord* record = static_cast<FrameRecord*>(AllocBlock(sizeof(FrameRecord)));
  if (!record) return FALSE;
  *record = FrameRecord{};
  // "open from clipboard" starts enabled; the chain's notice corrects it.
  record->clipboardText = true;
  if (SetPropA(frame, kFrameProperty, record)) return TRUE;
  FreeBlock(record);
  return FALSE;
}

static void OnFrameNcDestroy(HWND frame) { FreeBlock(RemovePropA(frame, kFrameProperty)); }

static LRESULT OnFrameCreate(HWND frame, FrameRecord& record, const CREATESTRUCTA* create) {
  record.view = CreateViewWindow(frame, create->hInstance, kViewClassName);
  if (!record.view) return -1; // the frame is useless without its view: creation fails
  record.statusBar = CreateStatusBar(frame);
  int edges[2] = {0, 0};
  SetStatusParts(record.statusBar, 2, edges);
  // The command line's document is being read already: the first paint says so.
  if (EarlyLoaderWaiting()) ShowStatusString(record.statusBar, IDS_LOADING);
  AttachViewState(record.view, &TheViewState());
  ApplyCommandStates(frame, CurrentCommandContext(record.view));
  record.inViewerChain = true;
  record.nextViewer = SetClipboardViewer(frame);
  return 0;
}

static void OnFrameSize(const FrameRecord& record, LPARAM lParam) {
  RECT rect = {0, 0, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  if (record.fullScreen.on) {
    if (record.view) LayoutFullScreenView(record.view, rect);
    return;
  }
  LayoutStatusBar(record.statusBar, rect);
  LayoutStatusParts(record.statusBar, rect.right, record.encodingName);
  LayoutChild(record.view, rect);
}

// The document's bookmarks are settled first (the reader may choose to stay); then the view goes
// (it releases the document), then the status bar that the view's last status texts use, then
// the frame itself.
static void OnFrameClose(HWND frame, FrameRecord& record) {
  if (record.closing) return;
  if (!IsWindowEnabled(frame)) {
    record.closeDeferred = true;
    return;
  }
  record.closing = true;
  const bool leave = !record.view || SettleBookmarks(ViewContextOf(record.view));
  record.closing = false;
  if (!leave) return;
  LeaveFullScreen(frame); // the placement saved is the window's own, never the full screen
  HWND view = record.view;
  record.view = nullptr;
  if (view) DestroyWindow(view);
  HWND bar = record.statusBar;
  record.statusBar = nullptr; // the frame's status operations after this do nothing
  if (bar) DestroyWindow(bar);
  DestroyWindow(frame);
}

static void OnFrameDestroy(HWND frame, FrameRecord& record) {
  if (record.inViewerChain) {
    ChangeClipboardChain(frame, record.nextViewer);
    record.inViewerChain = false;
    record.nextViewer = nullptr;
  }
  ViewState& state = TheViewState();
  RecentFileList recent;
  for (int i = 0; i < 9; ++i) GetRecentFile(frame, i, recent.entry[i]);
  // A placement brought onto the screen and not moved since leaves the stored one as it is.
  char path[kPathBufferSize];
  WriteFailure why = WriteFailure::None;
  if (!SaveSettings(FrameKeepsAdjustedPlacement(frame) ? nullptr : frame, state, &recent, &why) &&
      SettingsFilePath(path))
    ShowWriteFailure(nullptr, IDS_SETTINGS_SAVE_FAILED, path, why);
  FreeBlock(state.ConfListStart);
  state.ConfListStart = nullptr;
  FreeBlock(state.ConfListEnd);
  state.ConfListEnd = nullptr;
  PostQuitMessage(0);
}

static void OnDrawClipboard(FrameRecord& record, WPARAM wParam, LPARAM lParam) {
  if (record.nextViewer) SendMessageA(record.nextViewer, WM_DRAWCLIPBOARD, wParam, lParam);
  FollowClipboard(record);
}

static void OnChangeClipboardChain(FrameRecord& record, WPARAM wParam, LPARAM lParam) {
  HWND leaving = reinterpret_cast<HWND>(wParam);
  if (leaving == record.nextViewer)
    record.nextViewer = reinterpret_cast<HWND>(lParam);
  else if (record.nextViewer)
    SendMessageA(record.nextViewer, WM_CHANGECBCHAIN, wParam, lParam);
}

LRESULT CALLBACK FrameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    if (!OnFrameNcCreate(window)) return FALSE;
    return DefWindowProcA(window, message, wParam, lParam);
  }
  if (message == WM_NCDESTROY) {
    OnFrameNcDestroy(window);
    return DefWindowProcA(window, message, wParam, lParam);
  }
  FrameRecord* record = RecordOf(window);
  if (!record) return DefWindowProcA(window, message, wParam, lParam);
  switch (message) {
  case WM_CREATE:
    return OnFrameCreate(window, *record, reinterpret_cast<const CREATESTRUCTA*>(lParam));
  case WM_SIZE:
    OnFrameSize(*record, lParam);
    return 0;
  case WM_CLOSE:
    OnFrameClose(window, *record);
    return 0;
  case WM_DESTROY:
    OnFrameDestroy(window, *record);
    return 0;
  case WM_COMMAND:
  case WM_MOUSEWHEEL: // the frame holds the focus; the view scrolls
    if (record->view) SendMessageA(record->view, message, wParam, lParam);
    return 0;
  case WM_DROPFILES:
    if (record->view)
      SendMessageA(record->view, message, wParam, lParam);
    else
      LateDragFinish(reinterpret_cast<HDROP>(wParam)); // nobody to open it: release the drop
    return 0;
  case WM_ENABLE: // a modal dialog over the frame opens or closes
    EnableFindDialog(static_cast<BOOL>(wParam));
    if (wParam && record->closeDeferred) {
      record->closeDeferred = false;
      PostMessageA(window, WM_CLOSE, 0, 0); // after the prompt's caller has finished
    }
    return 0;
  case WM_DRAWCLIPBOARD:
    OnDrawClipboard(*record, wParam, lParam);
    return 0;
  case WM_CHANGECBCHAIN:
    OnChangeClipboardChain(*record, wParam, lParam);
    return 0;
  default:
    return DefWindowProcA(window, message, wParam, lParam);
  }
}
