// The one command table of the view and its dispatch: menus, accelerators, context menus and the
// loader's notifications all arrive here as command ids.
#include "app/Commands.h"

#include <algorithm>
#include <cstdio>

#include "app/Frame.h"
#include "app/Open.h"
#include "app/RecentFiles.h"
#include "app/View.h"
#include "bookmarks/BookmarkCommands.h"
#include "core/storage/BookmarkStore.h"
#include "interaction/FindDialog.h"
#include "interaction/HeadingsDialog.h"
#include "interaction/Navigation.h"
#include "interaction/Selection.h"
#include "loading/Loader.h"
#include "loading/Receive.h"
#include "render/Fonts.h"
#include "render/Geometry.h"
#include "render/Restore.h"
#include "core/rules/ZoomSteps.h"
#include "resources/resource.h"
#include "settings/SettingsDialog.h"
#include "core/text/PathText.h"
#include "system/FileDialogs.h"
#include "system/Instance.h"

static void ExitProgram(const ViewContext& v, LPARAM, UINT) {
  PostMessageA(FrameOf(v.view), WM_CLOSE, 0, 0);
}

static void ShowHelp(const ViewContext& v, LPARAM, UINT) {
  char directory[kPathBufferSize];
  GetModuleDirectory(directory);
  char path[kPathBufferSize];
  int n = std::snprintf(path, sizeof path, "%s\\Sendara.html", directory);
  if (directory[0] == '\0' || n < 0 || n >= static_cast<int>(sizeof path)) {
    ShowMessageString(FrameOf(v.view), IDS_HELP_FAILED, "Sendara.html"); // would name another file
    return;
  }
  if (!OpenHelpFile(FrameOf(v.view), path))
    ShowMessageString(FrameOf(v.view), IDS_HELP_FAILED, path);
}

static void ChooseAndOpen(const ViewContext& v, LPARAM, UINT) {
  char filter[512] = {};
  AddFileFilter(filter, IDS_TEXT_FILES, IDS_TEXT_ZIP_EXT); // the library's archives too
  AddFileFilter(filter, IDS_ALL_FILES, IDS_ALL_EXT);
  // Room for names longer than a path buffer, so that they are refused rather than cut.
  WCHAR name[2 * kPathBufferSize] = {};
  if (AskDocumentFileName(v.view, name, 2 * kPathBufferSize, filter, IDS_CHOOSE_FILE))
    OpenDocumentFrom(v, PathFromWide(name).c_str(), true);
}

// New fonts take effect at once: both made again (which measures the new cells), the layout
// parameters reloaded, every line counted again in one relayout that keeps the top character,
// and the whole view repainted.
static void ApplyFonts(const ViewContext& v, ViewState& state) {
  DeleteSlotFonts(&state.TextFont);
  DeleteSlotFonts(&state.RubyFont);
  ReleaseGlyphBuffers(state.Glyphs);
  CreateSlotFonts(v.view, &state.TextFont);
  CreateSlotFonts(v.view, &state.RubyFont);
  LoadLayoutParams(state);
  state.RowsPerColumn = -1;
  RelayoutView(v);
  InvalidateRgn(v.view, nullptr, TRUE);
}

// After OK the new settings take effect at once; once the layout parameters are reloaded, the
// replaced kinsoku strings can go.
static void ChangeSettings(const ViewContext& v, LPARAM, UINT) {
  ViewState* state = v.state;
  if (!state || !ShowSettingsSheet(FrameOf(v.view), state)) return;
  ApplyFonts(v, *state);
  ReleaseReplacedKinsokuSets(state->Layout.params);
}

// The zoom changes the configured heights, so the sizes are saved as the fonts are.
static void Zoom(const ViewContext& v, int steps) {
  ViewState* state = v.state;
  if (!state) return;
  int32_t text = state->TextFont.logFont.lfHeight;
  int32_t ruby = state->RubyFont.logFont.lfHeight;
  if (!ZoomFontHeights(text, ruby, steps, state->TextFont.cellSize)) return;
  state->TextFont.logFont.lfHeight = text;
  state->RubyFont.logFont.lfHeight = ruby;
  ApplyFonts(v, *state);
}

static void ZoomIn(const ViewContext& v, LPARAM, UINT) { Zoom(v, 1); }
static void ZoomOut(const ViewContext& v, LPARAM, UINT) { Zoom(v, -1); }
static void ToggleFullScreenMode(const ViewContext& v, LPARAM, UINT) {
  ToggleFullScreen(FrameOf(v.view));
}
static void EndFullScreen(const ViewContext& v, LPARAM, UINT) { LeaveFullScreen(FrameOf(v.view)); }

static void ColumnPrev(const ViewContext& v, LPARAM, UINT) { ScrollStep(v, SB_LINEDOWN); }
static void ColumnNext(const ViewContext& v, LPARAM, UINT) { ScrollStep(v, SB_LINEUP); }
static void PagePrev(const ViewContext& v, LPARAM, UINT) { ScrollStep(v, SB_PAGEDOWN); }
static void PageNext(const ViewContext& v, LPARAM, UINT) { ScrollStep(v, SB_PAGEUP); }

template <int Index> static void OpenRecent(const ViewContext& v, LPARAM, UINT) {
  char path[512];
  GetRecentFile(FrameOf(v.view), Index, path);
  OpenDocumentFrom(v, path, true);
}

static void GoStart(const ViewContext& v, LPARAM, UINT) { ScrollToColumn(v, -1); }

static void GoEnd(const ViewContext& v, LPARAM, UINT) {
  ScrollToColumn(v, ReadScrollBar(v.view).nMax);
}

static void Copy(const ViewContext& v, LPARAM, UINT) { CopySelection(v); }
static void SelectEverything(const ViewContext& v, LPARAM, UINT) { SelectAll(v); }
static void GoToLineNumber(const ViewContext& v, LPARAM, UINT) { GoToLine(v); }

static void AddUserBookmark(const ViewContext& v, LPARAM, UINT) {
  AddBookmarkAtView(v, BOOKMARK_KIND_USER);
}

static void ListBookmarks(const ViewContext& v, LPARAM, UINT) { ShowBookmarkList(v); }
static void SaveBookmarkFile(const ViewContext& v, LPARAM, UINT) { SaveBookmarksAs(v); }
static void LoadBookmarkFile(const ViewContext& v, LPARAM, UINT) { LoadChosenBookmarks(v); }

static void LineLoaded(const ViewContext& v, LPARAM record, UINT code) {
  OnLineLoaded(v, record, code);
}
static void LoadStop(const ViewContext& v, LPARAM, UINT) { OnLoadStop(v); }
static void LoadDone(const ViewContext& v, LPARAM outcome, UINT code) {
  OnLoadDone(v, code, outcome);
}

// Reads the document again from its file, keeping the reader's place.
static void ReloadKeepingPlace(const ViewContext& v) {
  ViewState* state = v.state;
  ClearSelection(v);
  AddBookmarkAtView(v, BOOKMARK_KIND_LAST_READ);
  StartLoading(v, state->FilePath); // it keeps its own copy of the path across the reset
  // Set after the load starts: its relayout scrolls to the start, and a scroll ends a pending
  // restore. No line has been handled yet, so the first one already sees it.
  AwaitLastReadRestore(*state);
  UnresolveBookmarks(state->Bookmarks);
}

static void Reload(const ViewContext& v, LPARAM, UINT) {
  if (RestoreIsPending(*v.state)) return; // the last reload's place is not restored yet
  ReloadKeepingPlace(v);
}

// ツール > 文字コード: the choice holds for the process; the document is read again in it.
template <UINT Id> static void ChooseEncoding(const ViewContext& v, LPARAM, UINT) {
  SetLoaderEncoding(EncodingOfCommand(Id));
  ShowEncodingChoice(FrameOf(v.view));
  ViewState* state = v.state;
  // A file document is read again. While the place of the last reload is still to be restored,
  // the new load waits for the same last-read bookmark instead of adding another.
  if (!state || !state->Lines || state->FilePath[0] == '\0') return;
  if (RestoreIsPending(*state)) {
    StartLoading(v, state->FilePath);
    AwaitLastReadRestore(*state);
    UnresolveBookmarks(state->Bookmarks);
    return;
  }
  ReloadKeepingPlace(v);
}

// The loader could not read the text to its end (an archive's damage or refusal, a file that
// changed while it loaded): the user is told why, and, as for any load that ended early, nothing
// is saved from the document.
static void LoadFailed(const ViewContext& v, LPARAM message, UINT code) {
  if (const UINT told = OnLoadFailed(v, code, static_cast<UINT>(message)))
    ShowLoadFailure(FrameOf(v.view), told);
}

static void OpenClipboard(const ViewContext& v, LPARAM, UINT) { OpenClipboardDocument(v); }

// 注記を反映: the lines are counted again with notes read or shown as text, from the place the
// view shows now.
static void ToggleNotes(const ViewContext& v, LPARAM, UINT) {
  ViewState* state = v.state;
  if (!state) return;
  state->AozoraNotes = !state->AozoraNotes;
  state->RowsPerColumn = -1;
  RelayoutView(v);
  InvalidateRgn(v.view, nullptr, TRUE);
}

static void ListHeadings(const ViewContext& v, LPARAM, UINT) { ShowHeadings(v); }

static void Find(const ViewContext& v, LPARAM, UINT) { ShowFindDialog(v); }
static void FindNext(const ViewContext& v, LPARAM, UINT) { GoToMatch(v, 0); }
static void FindPrev(const ViewContext& v, LPARAM, UINT) { GoToMatch(v, 1); }

#define COMMAND(id, rule, needs, handler)                                                          \
  { id, #id, rule, needs, handler }
#define RECENT(n)                                                                                  \
  { ID_RECENT_1 + (n)-1, "ID_RECENT_" #n, nullptr, false, OpenRecent<(n)-1> }

// In id order, so that FindCommand can search it. A null handler is a command this version
// accepts and does nothing with.
static const CommandEntry kCommands[] = {
    COMMAND(ID_FILE_EXIT, nullptr, false, ExitProgram),
    COMMAND(ID_HELP, nullptr, false, ShowHelp),
    COMMAND(ID_FILE_OPEN, nullptr, false, ChooseAndOpen),
    COMMAND(ID_COLUMN_PREV, nullptr, false, ColumnPrev),
    COMMAND(ID_COLUMN_NEXT, nullptr, false, ColumnNext),
    COMMAND(ID_PAGE_PREV, nullptr, false, PagePrev),
    COMMAND(ID_PAGE_NEXT, nullptr, false, PageNext),
    COMMAND(ID_SETTINGS, nullptr, false, ChangeSettings),
    COMMAND(ID_FIND, NeedsDocument, true, Find),
    COMMAND(ID_FIND_NEXT, NeedsDocument, true, FindNext),
    COMMAND(ID_FIND_PREV, NeedsDocument, true, FindPrev),
    COMMAND(ID_RECENT_NONE, NeverAvailable, false, nullptr),
    RECENT(1),
    RECENT(2),
    RECENT(3),
    RECENT(4),
    RECENT(5),
    RECENT(6),
    RECENT(7),
    RECENT(8),
    RECENT(9),
    COMMAND(ID_GO_START, nullptr, false, GoStart),
    COMMAND(ID_GO_END, nullptr, false, GoEnd),
    COMMAND(ID_COPY, NeedsSelection, false, Copy),
    COMMAND(ID_SELECT_ALL, NeedsDocument, false, SelectEverything),
    COMMAND(ID_MENU_CANCEL, nullptr, false, nullptr),
    COMMAND(ID_DEBUG_NONE, nullptr, false, nullptr),
    COMMAND(ID_BOOKMARK_LIST, nullptr, true, ListBookmarks),
    COMMAND(ID_BOOKMARK_ADD, nullptr, true, AddUserBookmark),
    COMMAND(ID_BOOKMARK_SAVE, nullptr, true, SaveBookmarkFile),
    COMMAND(ID_GO_TO_LINE, NeedsDocument, false, GoToLineNumber),
    COMMAND(ID_LINE_LOADED, nullptr, false, LineLoaded),
    COMMAND(ID_LOAD_STOP, WhileLoading, false, LoadStop),
    COMMAND(ID_LOAD_DONE, nullptr, false, LoadDone),
    COMMAND(ID_RELOAD, NeedsDocument, true, Reload),
    COMMAND(ID_BOOKMARK_LOAD, nullptr, true, LoadBookmarkFile),
    COMMAND(ID_BOOKMARK_DELETE, nullptr, false, nullptr),
    COMMAND(ID_OPEN_CLIPBOARD, NeedsClipboardText, false, OpenClipboard),
    COMMAND(ID_BREAK_NONE, nullptr, false, nullptr),
    COMMAND(ID_AOZORA_NOTES, nullptr, false, ToggleNotes),
    COMMAND(ID_HEADINGS, NeedsDocument, false, ListHeadings),
    COMMAND(ID_ENCODING_AUTO, nullptr, false, ChooseEncoding<ID_ENCODING_AUTO>),
    COMMAND(ID_ENCODING_SHIFT_JIS, nullptr, false, ChooseEncoding<ID_ENCODING_SHIFT_JIS>),
    COMMAND(ID_ENCODING_EUC_JP, nullptr, false, ChooseEncoding<ID_ENCODING_EUC_JP>),
    COMMAND(ID_ENCODING_ISO2022JP, nullptr, false, ChooseEncoding<ID_ENCODING_ISO2022JP>),
    COMMAND(ID_ENCODING_UTF8, nullptr, false, ChooseEncoding<ID_ENCODING_UTF8>),
    COMMAND(ID_ENCODING_UTF16LE, nullptr, false, ChooseEncoding<ID_ENCODING_UTF16LE>),
    COMMAND(ID_ENCODING_UTF16BE, nullptr, false, ChooseEncoding<ID_ENCODING_UTF16BE>),
    COMMAND(ID_LOAD_FAILED, nullptr, false, LoadFailed),
    COMMAND(ID_FULL_SCREEN, nullptr, false, ToggleFullScreenMode),
    COMMAND(ID_LEAVE_FULL_SCREEN, nullptr, false, EndFullScreen),
    COMMAND(ID_ZOOM_IN, nullptr, false, ZoomIn),
    COMMAND(ID_ZOOM_OUT, nullptr, false, ZoomOut),
};

#undef RECENT
#undef COMMAND

const CommandEntry* CommandTable(int* count) {
  if (count) *count = static_cast<int>(sizeof kCommands / sizeof kCommands[0]);
  return kCommands;
}

const CommandEntry* FindCommand(UINT id) {
  const CommandEntry* end = kCommands + sizeof kCommands / sizeof kCommands[0];
  const CommandEntry* e =
      std::lower_bound(kCommands, end, id, [](const CommandEntry& c, UINT v) { return c.id < v; });
  return e != end && e->id == id ? e : nullptr;
}

void DispatchCommand(const ViewContext& v, UINT id, LPARAM parameter, UINT code) {
  if (CommandTrace trace = CommandTraceOf(FrameOf(v.view))) trace(id);
  const CommandEntry* e = FindCommand(id);
  if (!e || !e->handler) return;
  if (e->rule || e->needsDocument) {
    CommandContext context = CommandContextOf(v);
    // The menu follows the clipboard's change notices, but the notice of another program's copy
    // may still be on its way, and the system's list of formats with it: only reading the
    // clipboard tells, and reading it is the command's own work.
    context.clipboardHasText = true;
    if (!CommandAllowed(e->rule, context) || (e->needsDocument && !context.hasDocument)) return;
  }
  e->handler(v, parameter, code);
  UpdateCommandStates(v);
}

void DispatchCommand(HWND view, UINT id, LPARAM parameter, UINT code) {
  DispatchCommand(ViewContextOf(view), id, parameter, code);
}

CommandContext CurrentCommandContext(HWND view) { return CommandContextOf(ViewContextOf(view)); }

CommandContext CommandContextOf(const ViewContext& v) {
  const ViewState* state = v.state;
  CommandContext context = {};
  if (state) {
    context.hasDocument = state->Lines != nullptr;
    context.loading = state->Loading != 0;
    context.hasSelection =
        state->SelectionRange.anchor.line != nullptr && state->SelectionRange.end.line != nullptr;
    context.notes = state->AozoraNotes != 0;
  }
  context.clipboardHasText = ClipboardTextNoticed(FrameOf(v.view));
  return context;
}

bool CommandAllowedIn(UINT id, const CommandContext& context) {
  const CommandEntry* e = FindCommand(id);
  return e == nullptr || CommandAllowed(e->rule, context);
}

bool CommandAvailable(HWND view, UINT id) {
  return FindCommand(id) != nullptr && CommandAllowedIn(id, CurrentCommandContext(view));
}

static bool SameContext(const CommandContext& a, const CommandContext& b) {
  return a.hasDocument == b.hasDocument && a.loading == b.loading &&
         a.hasSelection == b.hasSelection && a.clipboardHasText == b.clipboardHasText &&
         a.notes == b.notes;
}

void ApplyCommandStates(HWND frame, const CommandContext& context) {
  for (const CommandEntry& e : kCommands)
    EnableMenuCommand(frame, e.id, CommandAllowed(e.rule, context));
  CheckMenuItem(GetMenu(frame), ID_AOZORA_NOTES,
                MF_BYCOMMAND | (context.notes ? MF_CHECKED : MF_UNCHECKED));
  if (ShownCommands* shown = ShownCommandsOf(frame)) {
    shown->menu = GetMenu(frame);
    shown->context = context;
  }
}

void UpdateCommandStates(const ViewContext& v) {
  HWND frame = v.view ? FrameOf(v.view) : nullptr;
  HMENU menu = frame ? GetMenu(frame) : nullptr;
  if (!menu) return;
  const CommandContext context = CommandContextOf(v);
  // An unchanged context writes nothing: the loader's notifications arrive once per batch.
  const ShownCommands* shown = ShownCommandsOf(frame);
  if (shown && menu == shown->menu && SameContext(context, shown->context)) return;
  ApplyCommandStates(frame, context);
}

void UpdateCommandStates(HWND view) { UpdateCommandStates(ViewContextOf(view)); }

HMENU BuildViewMenu(HINSTANCE instance, const CommandContext& context) {
  HMENU menu = LoadMenuA(instance, MAKEINTRESOURCEA(IDM_VIEW_CONTEXT));
  HMENU popup = menu != nullptr ? GetSubMenu(menu, 0) : nullptr;
  if (popup == nullptr) {
    if (menu != nullptr) DestroyMenu(menu);
    return nullptr;
  }
  for (int i = 0, n = GetMenuItemCount(popup); i < n; ++i) {
    const UINT id = GetMenuItemID(popup, i);
    if (id == 0 || id == static_cast<UINT>(-1)) continue; // a separator
    MENUITEMINFOA item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_STATE;
    item.fState = CommandAllowedIn(id, context) ? MFS_ENABLED : MFS_GRAYED;
    SetMenuItemInfoA(popup, id, FALSE, &item);
  }
  return menu;
}

void ShowViewMenu(const ViewContext& v) {
  if (v.state == nullptr) return;
  HMENU menu = BuildViewMenu(AppInstance(), CommandContextOf(v));
  if (menu == nullptr) return;
  POINT at{};
  GetCursorPos(&at);
  TrackPopupMenu(GetSubMenu(menu, 0), TPM_RIGHTBUTTON, at.x, at.y, 0, v.view, nullptr);
  DestroyMenu(menu);
}
