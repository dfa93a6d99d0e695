// Receiving loaded lines on the user-interface thread: each line is appended and laid out, the
// scroll range and position grow together so that the reader's place stays, only the new line's
// band is repainted, and a pending last-read position is restored once its line has arrived.
#include "document/loading/Receive.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "bookmarks/BookmarkStore.h"
#include "layout/ColumnBreaker.h"
#include "layout/PositionMap.h"
#include "document/loading/Loader.h"
#include "render/Geometry.h"
#include "render/Restore.h"
#include "resources/resource.h"
#include "app/base/Instance.h"
#include "app/base/ViewContext.h"

namespace {

// Writing the scroll bar costs a round trip to the window system, and drawing it milliseconds:
// far more than appending a short line. While further lines of the load are already queued, the
// bar is written once for all of them, with the last one; it is drawn at most this often and
// once more when loading ends.
constexpr DWORD kBarRedrawInterval = 50; // ms
DWORD s_barDrawnAt;
bool s_barUnwritten; // lines were appended whose columns the bar does not hold yet
bool s_barUndrawn;   // the bar was written without being drawn

bool TimeToDrawBar() {
  const DWORD now = GetTickCount();
  if (now - s_barDrawnAt < kBarRedrawInterval) return false;
  s_barDrawnAt = now;
  return true;
}

// Grows range and position by `columns`, so that the top column nMax - nPage - nPos stays, and
// applies the arrows' enable rule.
void GrowBar(HWND view, SCROLLINFO& bar, int columns) {
  bar.nMax += columns;
  bar.nPos += columns;
  ApplyScrollEnableRule(view, bar.nMax, static_cast<int>(bar.nPage));
  bar.fMask = SIF_RANGE | SIF_POS | SIF_DISABLENOSCROLL;
  const bool draw = TimeToDrawBar();
  SetScrollInfo(view, SB_HORZ, &bar, draw);
  s_barUndrawn = !draw;
  s_barUnwritten = false;
}

// Brings the bar up to the document after lines whose columns it does not hold yet: the range
// becomes the document's total plus the page, the position grows by as much.
void WriteDeferredBar(HWND view, const ViewState& state) {
  if (!s_barUnwritten) return;
  SCROLLINFO bar = ReadScrollBar(view);
  const long long wanted = static_cast<long long>(TotalColumns(state.Lines)) + bar.nPage;
  const long long grow = wanted - bar.nMax;
  GrowBar(view, bar, grow > 0 && grow < INT_MAX ? static_cast<int>(grow) : 0);
}

void DrawUndrawnBar(HWND view) {
  if (!s_barUndrawn) return;
  s_barUndrawn = false;
  s_barDrawnAt = GetTickCount();
  SCROLLINFO bar = {};
  bar.cbSize = sizeof bar;
  bar.fMask = SIF_POS;
  if (GetScrollInfo(view, SB_HORZ, &bar)) SetScrollInfo(view, SB_HORZ, &bar, TRUE);
}

// True when the columns from `firstColumn` (a 1-based column number) on lie wholly left of the
// view at top column `top`: their band would invalidate nothing.
bool LeftOfView(const ViewContext& v, const ViewState& state, int firstColumn, int top) {
  const long long pitch = static_cast<long long>(state.TextFont.cellSize) + state.RubyFont.cellSize;
  if (pitch <= 0) return false;
  const RECT text = TextRect(v);
  // A band's rectangles end at most pitch + 2 pixels right of its first column's slot.
  return (static_cast<long long>(firstColumn) - top) * pitch >
         static_cast<long long>(text.right) + pitch + 2;
}

// Loading has ended or was stopped: "stop loading" no longer applies, status part 0 is cleared. A
// last-read restore still pending now waits for a line that will never come; it is dropped, and the
// text it kept hidden is painted.
void FinishLoading(const ViewContext& v) {
  ViewState* state = v.state;
  if (state && state->Lines) WriteDeferredBar(v.view, *state);
  DrawUndrawnBar(v.view);
  if (state) state->Loading = 0;
  v.host->SetStatusText(0, "");
  if (state) EndPendingRestore(v.view, *state);
}

// A load that did not reach the file's end: the document is marked incomplete, so that nothing
// is saved from it automatically, and the status bar says why and how far it got.
void EndIncompleteLoad(const ViewContext& v, LPARAM outcome) {
  v.state->Incomplete = 1;
  if (outcome == LOAD_OUT_OF_MEMORY) {
    char format[256], text[512];
    if (LoadStringA(AppInstance(), IDS_OUT_OF_MEMORY_AT, format, sizeof format) <= 0) return;
    const int32_t lines = v.state->Lines ? CountElements(v.state->Lines) : 0;
    std::snprintf(text, sizeof text, format, static_cast<int>(lines));
    v.host->SetStatusText(0, text);
  } else {
    ShowStatusString(v, outcome == LOAD_TOO_LARGE ? IDS_FILE_TOO_LARGE : IDS_FILE_UNREADABLE);
  }
}

// AppendLoadedLine, told whether more lines of the load wait behind this one.
void AppendLine(const ViewContext& v, LineRecord* record, bool moreQueued) {
  HWND view = v.view;
  ViewState* state = v.state;
  // The block a line opens in follows from the line before it, so it is kept as lines arrive.
  if (state && state->Lines && record)
    record->block = OpeningBlockAfter(LineRecordOf(LastNode(state->Lines)));
  ListNode* node = state && state->Lines ? AppendNode(state->Lines, record) : nullptr;
  if (!node) {
    FreeLineRecord(record);
    // No room for the line in the list: the load ends here rather than go on with a gap.
    if (state && state->Lines) {
      StopLoader();
      FinishLoading(v);
      EndIncompleteLoad(v, LOAD_OUT_OF_MEMORY);
    }
    return;
  }
  RecountAllColumns(state->Layout, state->Lines, node);

  // A restore jumps with the bar's range, so the bar must hold this line by then.
  SCROLLINFO bar = ReadScrollBar(view);
  if (moreQueued && !RestoreIsPending(*state)) {
    s_barUnwritten = true;
  } else if (s_barUnwritten) {
    WriteDeferredBar(view, *state);
    bar = ReadScrollBar(view);
  } else {
    GrowBar(view, bar, record->columns);
  }
  // Growing range and position together never moves the top column, written or not.
  const int top = bar.nMax - static_cast<int>(bar.nPage) - bar.nPos;

  if (!LeftOfView(v, *state, FirstColumnOfLine(state->Lines, node), top)) {
    const size_t length = std::strlen(record->text);
    const TextPosition first = {0, node, record->text};
    const TextPosition last = {0, node, length ? record->text + length - 1 : record->text};
    InvalidateBand(v, first, last, top);
  }

  if (RestoreIsPending(*state)) RestoreLastRead(v, record, node);
}

} // namespace

void OnLineLoaded(const ViewContext& v, LPARAM parameter, UINT code) {
  // Only the loader sends this command, always with a load number; anything else carries no
  // record and is left alone.
  if (!IsLoadNumber(code)) return;
  LineRecord* record = reinterpret_cast<LineRecord*>(parameter);
  if (!IsCurrentLoad(code)) {
    FreeLineRecord(record); // a stopped load's or a reset document's line
  } else if (record) {
    // The loader stays lowered while its lines wait here; LineNotificationHandled raises it
    // again once the last of them has been handled.
    SetLoaderYield(TRUE);
    // Status part 0 says "loading" from the first line on; the host sets a text only when it
    // differs from the one shown.
    ShowStatusString(v, IDS_LOADING);
    AppendLine(v, record, MoreLinesQueued(code));
  }
  LineNotificationHandled(code);
}

void OnLoadStop(const ViewContext& v) {
  StopLoader();
  FinishLoading(v);
}

void OnLoadDone(const ViewContext& v, UINT code, LPARAM outcome) {
  if (!IsCurrentLoad(code)) return;
  FinishLoading(v);
  if (v.state && outcome != LOAD_COMPLETE) EndIncompleteLoad(v, outcome);
}

void AppendLoadedLine(const ViewContext& v, LineRecord* record) { AppendLine(v, record, false); }

void RestoreLastRead(const ViewContext& v, LineRecord* record, ListNode* node) {
  ViewState* state = v.state;
  if (!state) return;
  const int32_t index = FindLastReadIndex(state->Bookmarks);
  ListNode* marked = index >= 0 ? NthNode(state->Bookmarks, index) : nullptr;
  const BookmarkRecord* bookmark =
      marked ? static_cast<const BookmarkRecord*>(marked->payload) : nullptr;
  if (!bookmark) {
    DropPendingRestore(*state);
    return;
  }
  const int32_t line = bookmark->lineNumber;
  int32_t offset = bookmark->byteOffset < 0 ? 0 : bookmark->byteOffset;
  if (line >= 0) {
    // The line just appended is the last one: it is the bookmarked line when the line list
    // holds exactly `line` lines.
    if (NthNode(state->Lines, line) != node) return;
    if (static_cast<size_t>(offset) >= std::strlen(record->text)) offset = 0;
    JumpToPosition(v, node, record->text + offset);
  }
  RemoveBookmarkAt(state->Bookmarks, index);
  DropPendingRestore(*state);
}
