// Receiving loaded lines on the user-interface thread, a batch at a time: the batch is appended in
// one step and laid out, the scroll range and position grow together once so that the reader's
// place stays, only the visible part of the batch's band is repainted, and a pending last-read
// position is restored once its line has arrived.
#include "loading/Receive.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/storage/BookmarkStore.h"
#include "core/layout/ColumnMap.h"
#include "core/text/TextLength.h"
#include "core/document/LineBatch.h"
#include "loading/Loader.h"
#include "render/Geometry.h"
#include "render/Restore.h"
#include "resources/resource.h"
#include "system/Instance.h"
#include "viewstate/ViewContext.h"

namespace {

// Writing the scroll bar costs a round trip to the window system, and drawing it milliseconds.
// It is written once per batch, drawn at most this often, and once more when loading ends.
constexpr DWORD kBarRedrawInterval = 50; // ms
bool TimeToDrawBar(ViewState& state) {
  const DWORD now = GetTickCount();
  if (now - state.BarDrawnAt < kBarRedrawInterval) return false;
  state.BarDrawnAt = now;
  return true;
}

// Grows range and position by `columns`, so that the top column nMax - nPage - nPos stays, and
// applies the arrows' enable rule.
void GrowBar(HWND view, ViewState& state, SCROLLINFO& bar, int columns) {
  bar.nMax += columns;
  bar.nPos += columns;
  bar.fMask = SIF_RANGE | SIF_POS | SIF_DISABLENOSCROLL;
  const bool draw = TimeToDrawBar(state);
  SetScrollInfo(view, SB_HORZ, &bar, draw);
  // After the range: setting it sets the arrows by the system's rule, and a change here would
  // draw the bar once more.
  ApplyScrollEnableRule(view, bar.nMax, static_cast<int>(bar.nPage));
  state.BarUndrawn = !draw;
}

void DrawUndrawnBar(HWND view, ViewState& state) {
  if (!state.BarUndrawn) return;
  state.BarUndrawn = 0;
  state.BarDrawnAt = GetTickCount();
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
  if (state) {
    DrawUndrawnBar(v.view, *state);
    if (state->Loading) ++state->LoadsEnded;
    state->Loading = 0;
    state->LoadShown = 0;
  }
  v.host->SetStatusText(v.view, 0, "");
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
    v.host->SetStatusText(v.view, 0, text);
  } else {
    ShowStatusString(v, outcome == LOAD_TOO_LARGE ? IDS_FILE_TOO_LARGE : IDS_FILE_UNREADABLE);
  }
}

// Memory ran out for the line after the last one kept, in the loader or in the line list: the
// load stops at that line boundary, the document holds the lines before it and is incomplete.
void StopLoadForMemory(const ViewContext& v) {
  StopLoader();
  FinishLoading(v);
  if (v.state) EndIncompleteLoad(v, LOAD_OUT_OF_MEMORY);
}

// The scroll bar, the band to repaint and a pending restore after the lines from `first` to the
// list's end were appended.
void ShowAppendedLines(const ViewContext& v, ViewState& state, ListNode* first) {
  HWND view = v.view;
  ListNode* last = LastNode(state.Lines);
  const int firstColumn = FirstColumnOfLine(state.Lines, state.Columns, first);
  const long long added =
      static_cast<long long>(TotalColumns(state.Columns)) - (firstColumn - 1);
  SCROLLINFO bar = ReadScrollBar(view);
  const long long room = static_cast<long long>(INT_MAX) - bar.nMax;
  GrowBar(view, state, bar, static_cast<int>(added < room ? added : room));
  // Growing range and position together never moves the top column.
  const int top = bar.nMax - static_cast<int>(bar.nPage) - bar.nPos;

  // Only the visible columns are repainted: a batch wholly left of the view costs no paint.
  if (!LeftOfView(v, state, firstColumn, top)) {
    const LineRecord* end = LineRecordOf(last);
    const size_t length = TextLength(end->text);
    const TextPosition from = {0, first, LineRecordOf(first)->text};
    const TextPosition to = {0, last, length ? end->text + length - 1 : end->text};
    InvalidateBand(v, from, to, top);
  }

  if (RestoreIsPending(state)) RestoreLastRead(v, static_cast<LineRecord*>(last->payload), last);
}

// Appends a batch of the current load: its lines join the line list (which adopts their blocks),
// their columns are counted again unless the loader counted them under the current layout, and
// the view shows them. False when the load ended here (nobody takes its lines, or memory for the
// list ran out).
bool ReceiveBatch(const ViewContext& v, LineBatch* batch) {
  ViewState* state = v.state;
  if (!state || !state->Lines) {
    // Nobody to take the lines; the load's blocks may be freed only once it has stopped.
    StopLoader();
    FreeLineBatch(batch);
    return false;
  }
  const int32_t count = batch->count;
  const uint32_t generation = batch->generation;
  const bool pageBreaks = batch->pageBreaks;
  // The batch's counts join the view's map with its lines, which must hold one for each line.
  if (!state->Columns) state->Columns = NewColumnMap();
  const int32_t before = CountElements(state->Lines);
  if (!state->Columns || !ResizeColumnMap(state->Columns, before) ||
      !AppendColumns(state->Columns, batch->columns, count)) {
    StopLoadForMemory(v); // the loader has stopped: its blocks may go
    FreeLineBatch(batch);
    return false;
  }
  int32_t appended = 0;
  ListNode* first = AppendLineBatch(state->Lines, batch, &appended);
  ResizeColumnMap(state->Columns, before + appended); // only ever shrinks here
  if (first && generation != state->Layout.generation) {
    // Counted under an older layout (a settings change or a resize during the load), or not at
    // all: counted here, and the loader gets the layout of now for its next batches.
    RecountAllColumns(state->Layout, state->Lines, state->Columns, first);
    if (generation != 0 && LoaderRunning()) OfferLayoutToLoader(state->Layout);
  } else if (first && pageBreaks) {
    PadPageBreaks(state->Layout, state->Lines, state->Columns, first);
  }
  if (first) ShowAppendedLines(v, *state, first);
  if (appended == count) return true;
  StopLoadForMemory(v);
  return false;
}

// The loader thread's reports, sent to the view as its loader commands; a send to a window of
// another thread returns at once, and the commands arrive in the order sent.
class PostingReceiver final : public LoadSink {
public:
  explicit PostingReceiver(HWND view) : view_(view) {}
  Delivery LinesDelivered(UINT load, LineBatch* batch) override {
    return Send(ID_LINE_LOADED, load, reinterpret_cast<LPARAM>(batch)) ? Delivery::Taken
                                                                       : Delivery::Refused;
  }
  void Done(UINT load) override { Send(ID_LOAD_DONE, load, LOAD_COMPLETE); }
  void Failed(UINT load, UINT message) override {
    Send(ID_LOAD_FAILED, load, static_cast<LPARAM>(message));
  }
  void Stopped(UINT load) override { Send(ID_LOAD_DONE, load, LOAD_OUT_OF_MEMORY); }

private:
  bool Send(UINT command, UINT load, LPARAM parameter) {
    return SendNotifyMessageA(view_, WM_COMMAND, MAKEWPARAM(command, load), parameter) != FALSE;
  }
  HWND view_;
};

} // namespace

std::unique_ptr<LoadSink> ViewReceiver(HWND view) {
  return std::unique_ptr<LoadSink>(new (std::nothrow) PostingReceiver(view));
}

Delivery DirectReceiver::LinesDelivered(UINT, LineBatch* batch) {
  ShowStatusString(v_, IDS_LOADING);
  return ReceiveBatch(v_, batch) ? Delivery::Taken : Delivery::Ended;
}

void DirectReceiver::Done(UINT) { FinishLoading(v_); }

void DirectReceiver::Failed(UINT, UINT message) {
  if (v_.state) v_.state->Incomplete = 1;
  ShowStatusString(v_, message);
}

void DirectReceiver::Stopped(UINT) { StopLoadForMemory(v_); }

void OnLineLoaded(const ViewContext& v, LPARAM parameter, UINT code) {
  // Only the loader sends this command, always with a load number; anything else carries no
  // batch and is left alone.
  if (!IsLoadNumber(code)) return;
  LineBatch* batch = reinterpret_cast<LineBatch*>(parameter);
  if (!IsCurrentLoad(code)) {
    FreeLineBatch(batch); // a stopped load's or a reset document's lines; that load has ended
  } else if (batch) {
    // The loader stays lowered while its batches wait here; BatchNotificationHandled raises it
    // again once none is in flight.
    SetLoaderYield(TRUE);
    // Status part 0 says "loading" from the load's start (StartLoading); a text shown since (a
    // message) gives way to it again. The host sets a text only when it differs from the one shown.
    if (v.state) v.state->LoadShown = 1;
    ShowRestingStatus(v);
    ReceiveBatch(v, batch);
  }
  BatchNotificationHandled(code);
}

void OnLoadStop(const ViewContext& v) {
  StopLoader();
  FinishLoading(v);
}

void OnLoadDone(const ViewContext& v, UINT code, LPARAM outcome) {
  if (!IsCurrentLoad(code)) return;
  if (outcome == LOAD_OUT_OF_MEMORY) {
    StopLoadForMemory(v);
    return;
  }
  FinishLoading(v);
  if (v.state && outcome != LOAD_COMPLETE) EndIncompleteLoad(v, outcome);
  if (v.state && v.state->LoadFailure) ShowLoadFailureStatus(v);
}

namespace {

bool HasText(const LineList* lines) {
  for (const ListNode* n = lines ? lines->next : nullptr; n; n = n->next)
    if (LineRecordOf(n)->text[0]) return true;
  return false;
}

} // namespace

UINT OnLoadFailed(const ViewContext& v, UINT code, UINT message) {
  ViewState* state = v.state;
  if (!IsCurrentLoad(code) || !state) return 0;
  state->Incomplete = 1;
  state->LoadFailure = static_cast<int32_t>(message);
  if (HasText(state->Lines))
    return message == IDS_ZIP_DAMAGED ? IDS_ZIP_DAMAGED_PART : message; // the start is shown
  // Nothing of the text is shown: no title names it as if it were open.
  SetWindowTextA(v.host->DialogOwner(v.view), "Sendara");
  return message;
}

void ShowLoadFailureStatus(const ViewContext& v) {
  const ViewState& state = *v.state;
  char reason[512], format[128], text[768];
  const UINT failure = static_cast<UINT>(state.LoadFailure);
  const bool shown = HasText(state.Lines);
  if (LoadStringA(AppInstance(), shown && failure == IDS_ZIP_DAMAGED ? IDS_ZIP_DAMAGED_PART : failure,
                  reason, sizeof reason) <= 0)
    return;
  if (!shown || LoadStringA(AppInstance(), IDS_LINES_SHOWN, format, sizeof format) <= 0) {
    v.host->SetStatusText(v.view, 0, reason);
    return;
  }
  std::snprintf(text, sizeof text, format, reason, static_cast<int>(CountElements(state.Lines)));
  v.host->SetStatusText(v.view, 0, text);
}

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
    // `node` is the last line appended so far, `record` its line: the bookmarked line has
    // arrived when the list holds `line` lines or more.
    if (line == 0 || line > CountElements(state->Lines)) return;
    if (NthNode(state->Lines, line) != node) {
      node = NthNode(state->Lines, line);
      record = static_cast<LineRecord*>(node->payload);
    }
    if (static_cast<size_t>(offset) >= TextLength(record->text)) offset = 0;
    JumpToPosition(v, node, record->text + offset);
  }
  RemoveBookmarkAt(state->Bookmarks, index);
  DropPendingRestore(*state);
}
