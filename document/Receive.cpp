// Receiving loaded lines on the user-interface thread: each line is appended and laid out, the
// scroll range and position grow together so that the reader's place stays, only the new line's
// band is repainted, and a pending last-read position is restored once its line has arrived.
#include "document/Receive.h"

#include <commctrl.h>
#include <cstring>

#include "app/StatusBar.h"
#include "app/View.h"
#include "app/Frame.h"
#include "bookmarks/BookmarkStore.h"
#include "document/Loader.h"
#include "layout/ColumnBreaker.h"
#include "render/Geometry.h"
#include "resources/resource.h"

namespace {

// Status part 0 says "loading" from the first line on. Setting the same text again for every
// line would only repaint the status bar each time, so the text is set when it differs.
void ShowLoadingStatus() {
  HWND bar = StatusBarWindow();
  if (!bar) return;
  char wanted[512];
  if (LoadStringA(AppInstance(), IDS_LOADING, wanted, sizeof wanted) <= 0) wanted[0] = '\0';
  // The length may count characters rather than bytes; a code page 932 character takes at most
  // two bytes, so a text of fewer than half the buffer's size always fits.
  const size_t length = LOWORD(SendMessageA(bar, SB_GETTEXTLENGTHA, 0, 0));
  char shown[512];
  if (length < sizeof shown / 2) {
    shown[0] = '\0';
    SendMessageA(bar, SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(shown));
    if (std::strcmp(shown, wanted) == 0) return;
  }
  ShowStatusString(IDS_LOADING);
}

// Loading has ended or was stopped: gray "stop loading" and clear status part 0. A last-read
// restore still pending now waits for a line that will never come; it is dropped, and the text
// it kept hidden is painted.
void FinishLoading(HWND view) {
  EnableMenuCommand(GetParent(view), ID_LOAD_STOP, FALSE);
  SetStatusText(0, "");
  ViewState* state = GetViewState(view);
  if (state && state->RestorePending) {
    state->RestorePending = 0;
    InvalidateRect(view, nullptr, TRUE);
  }
}

} // namespace

void OnLineLoaded(HWND view, LPARAM parameter, UINT code) {
  // Only the loader sends this command, always with a load number; anything else carries no
  // record and is left alone.
  if (!IsLoadNumber(code)) return;
  LineRecord* record = reinterpret_cast<LineRecord*>(parameter);
  if (!IsCurrentLoad(code)) {
    FreeLineRecord(record); // a stopped load's or a reset document's line
  } else if (record) {
    SetLoaderYield(TRUE);
    ShowLoadingStatus();
    AppendLoadedLine(view, record);
    SetLoaderYield(FALSE);
  }
  LineNotificationHandled(code);
}

void OnLoadStop(HWND view) {
  StopLoader();
  FinishLoading(view);
}

void OnLoadDone(HWND view, UINT code) {
  if (!IsCurrentLoad(code)) return;
  FinishLoading(view);
}

void AppendLoadedLine(HWND view, LineRecord* record) {
  ViewState* state = GetViewState(view);
  ListNode* node = state && state->Lines ? AppendNode(state->Lines, record) : nullptr;
  if (!node) {
    FreeLineRecord(record);
    return;
  }
  RecountAllColumns(node);

  SCROLLINFO bar = {};
  bar.cbSize = sizeof bar;
  bar.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  if (!GetScrollInfo(view, SB_HORZ, &bar)) bar.nMin = bar.nMax = bar.nPos = 0, bar.nPage = 0;
  // The position counts from the document's left end, which grows leftwards as lines arrive:
  // growing both keeps the same columns on screen.
  bar.nMax += record->columns;
  bar.nPos += record->columns;
  const int page = static_cast<int>(bar.nPage);
  EnableScrollBar(view, SB_HORZ, bar.nMax > page ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH);
  bar.fMask = SIF_RANGE | SIF_POS | SIF_DISABLENOSCROLL;
  SetScrollInfo(view, SB_HORZ, &bar, TRUE);

  const size_t length = std::strlen(record->text);
  TextPosition first = {0, node, record->text};
  TextPosition last = {0, node, length ? record->text + length - 1 : record->text};
  InvalidateBand(view, first, last, bar.nMax - page - bar.nPos);

  if (state->RestorePending) RestoreLastRead(view, record, node);
}

void RestoreLastRead(HWND view, LineRecord* record, ListNode* node) {
  ViewState* state = GetViewState(view);
  if (!state) return;
  const int32_t index = FindLastReadIndex(state->Bookmarks);
  ListNode* marked = index >= 0 ? NthNode(state->Bookmarks, index) : nullptr;
  const BookmarkRecord* bookmark = marked ? static_cast<const BookmarkRecord*>(marked->payload) : nullptr;
  if (!bookmark) {
    state->RestorePending = 0;
    return;
  }
  const int32_t line = bookmark->lineNumber;
  int32_t offset = bookmark->byteOffset < 0 ? 0 : bookmark->byteOffset;
  if (line >= 0) {
    // The line just appended is the last one: it is the bookmarked line when the line list
    // holds exactly `line` lines.
    if (NthNode(state->Lines, line) != node) return;
    if (static_cast<size_t>(offset) >= std::strlen(record->text)) offset = 0;
    JumpToPosition(view, node, record->text + offset);
  }
  RemoveBookmarkAt(state->Bookmarks, index);
  state->RestorePending = 0;
}
