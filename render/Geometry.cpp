// View geometry and the scroll model. The bar's integers are the only scroll state: the top
// column (the global column in the rightmost slot) is T = nMax - nPage - nPos, so the bar's right
// end is the document's start, and a line appended while loading grows nMax and nPos together.
#include "render/Geometry.h"

#include <algorithm>
#include <memory>
#include <new>

#include "core/document/List.h"
#include "core/layout/ColumnBreaker.h"
#include "core/layout/ColumnMap.h"
#include "core/layout/CountingPool.h"
#include "core/layout/PositionMap.h"
#include "core/text/SjisChar.h"
#include "render/Painter.h"
#include "render/Restore.h"
#include "resources/resource.h"
#include "system/CountingThreads.h"
#include "system/Instance.h"

namespace {

struct Cells {
  int t; // text cell
  int r; // ruby cell
  int p; // column pitch
};

Cells CellsOf(const ViewState& state) {
  Cells c;
  c.t = state.TextFont.cellSize;
  c.r = state.RubyFont.cellSize;
  c.p = c.t + c.r;
  return c;
}

void Invalidate(HWND view, int left, int top, int right, int bottom) {
  const RECT rc{left, top, right, bottom};
  InvalidateRect(view, &rc, FALSE);
}

// The character before `p` in its line, or null when `p` starts the line.
const char* CharBefore(const char* text, const char* p) {
  const char* before = nullptr;
  for (const char* c = text; c < p && *c != '\0'; c = NextChar(c)) before = c;
  return before;
}

} // namespace

SCROLLINFO ReadScrollBar(HWND view) {
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
  if (!GetScrollInfo(view, SB_HORZ, &si)) {
    si.nMin = si.nMax = si.nPos = si.nTrackPos = 0;
    si.nPage = 0;
  }
  return si;
}

void ApplyScrollEnableRule(HWND view, int nMax, int nPage) {
  EnableScrollBar(view, SB_HORZ, nMax > nPage ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH);
}

// Whether the bar has this range and page already. Whatever writes the range applies the
// enable rule after it (ApplyScrollEnableRule), so such a bar's arrows are as the rule sets them.
static bool BarIsAlready(HWND view, const SCROLLINFO& want) {
  const SCROLLINFO now = ReadScrollBar(view);
  return now.nMin == want.nMin && now.nMax == want.nMax && now.nPage == want.nPage;
}

RECT TextRect(const ViewContext& v) {
  RECT rc{};
  GetClientRect(v.view, &rc);
  const ViewState* state = v.state;
  if (state == nullptr) return rc;
  const Cells c = CellsOf(*state);
  // Margins are stored as typed, but a negative one would move text out of the view and a huge
  // one overflow: negative ones count as 0, and an edge is not moved further than a client
  // width or height past the opposite side (the rectangle is then inverted, i.e. empty).
  const long long width = static_cast<long long>(rc.right) - rc.left;
  const long long height = static_cast<long long>(rc.bottom) - rc.top;
  auto inset = [](int32_t margin, int unit, long long limit) {
    const long long amount = static_cast<long long>(std::max(margin, 0)) * unit;
    return static_cast<int>(std::clamp(amount, 0LL, 2 * limit + 2));
  };
  rc.left += inset(state->Left, c.p, width);
  rc.top += inset(state->Top, c.t, height);
  rc.right -= inset(state->Right, c.p, width);
  rc.bottom -= inset(state->Bottom, c.t, height);
  rc.left -= c.r; // one ruby strip further left than the margin
  // The first column's ruby strip reaches one pixel past the text area: keep that pixel inside
  // the view, or the ruby is cut at right margin 0.
  rc.right -= 1;
  if (c.p != 0) {
    const int w = rc.right - rc.left;
    rc.left += w % c.p; // slots stay aligned to the right edge
  }
  return rc;
}

PageMetrics GetPageMetrics(const ViewContext& v) {
  PageMetrics m{};
  const RECT rc = TextRect(v);
  const ViewState* state = v.state;
  const Cells c = state != nullptr ? CellsOf(*state) : Cells{0, 0, 0};
  m.height = rc.bottom - rc.top;
  m.width = rc.right - rc.left;
  m.rowsPerColumn = m.height / std::max(c.t, 1);
  if (m.rowsPerColumn < 1) m.rowsPerColumn = 1;
  m.columnsPerPage = m.width / std::max(c.p, 1);
  if (m.columnsPerPage < 1) m.columnsPerPage = 1;
  return m;
}

int TopColumn(HWND view) {
  const SCROLLINFO si = ReadScrollBar(view);
  return si.nMax - static_cast<int>(si.nPage) - si.nPos;
}

void ShowColumnStatus(const ViewContext& v) {
  char format[64];
  if (LoadStringA(AppInstance(), IDS_COLUMN_FORMAT, format, sizeof(format)) <= 0) {
    lstrcpyA(format, "%d");
  }
  char text[96];
  wsprintfA(text, format, TopColumn(v.view) + 1);
  v.host->SetStatusText(v.view, 1, text);
}

void ScrollToColumn(const ViewContext& v, int column) {
  HWND view = v.view;
  SCROLLINFO si = ReadScrollBar(view);
  const int page = static_cast<int>(si.nPage);
  const int p0 = si.nPos;
  const long long requested = static_cast<long long>(si.nMax) - page - column;
  const int request = static_cast<int>(std::clamp<long long>(requested, INT_MIN, INT_MAX));

  SCROLLINFO set{};
  set.cbSize = sizeof(set);
  set.fMask = SIF_POS;
  set.nPos = request;
  SetScrollInfo(view, SB_HORZ, &set, TRUE);

  ViewState* state = v.state;
  if (request != p0 && state != nullptr) {
    const Cells c = CellsOf(*state);
    const RECT text = TextRect(v);
    RECT client{};
    GetClientRect(view, &client);
    const RECT strip{text.left, client.top, text.right, client.bottom};
    const long long t0 = static_cast<long long>(si.nMax) - page - p0;
    const long long amount = (static_cast<long long>(column) - t0) * c.p;
    const long long width = static_cast<long long>(strip.right) - strip.left;
    if (amount > -width && amount < width) {
      ScrollWindow(view, static_cast<int>(amount), 0, &strip, &strip);
    } else if (width > 0) {
      // Everything drawn leaves the strip: the moved result is the whole strip uncovered.
      InvalidateRect(view, &strip, TRUE);
    }
  }

  ShowColumnStatus(v);

  if (state != nullptr) EndPendingRestore(view, *state);
}

void JumpToPosition(const ViewContext& v, ListNode* line, const char* position) {
  const ViewState* state = v.state;
  if (state == nullptr || state->Lines == nullptr || line == nullptr || position == nullptr) return;
  const ColumnRow at = LocateInColumns(state->Layout, state->Lines, state->Columns, line, position);
  ScrollToColumn(v, at.column - 1);
  ClearSelection(v);
}

void ScrollStep(const ViewContext& v, int code) {
  const SCROLLINFO si = ReadScrollBar(v.view);
  const int nMax = si.nMax;
  const int nPage = static_cast<int>(si.nPage);
  const int nPos = si.nPos;
  const int k = nPage > 1 ? nPage - 1 : nPage;
  int q = 0;
  int column = 0;
  switch (code) {
  case SB_LINEUP:
    q = nPos - 1;
    if (q <= 0) q = 0;
    column = nMax - q - k - 1;
    break;
  case SB_LINEDOWN:
    q = nPos + 1;
    if (q + k >= nMax) q = nMax - k;
    column = nMax - q - k - 1;
    break;
  case SB_PAGEUP:
    q = nPos + 1 - k;
    if (q < 0) q = 0;
    column = nMax - q - k;
    break;
  case SB_PAGEDOWN:
    q = nPos + k + 1;
    column = q > nMax - k + 1 ? -1 : nMax - q - k;
    break;
  case SB_THUMBTRACK:
    column = nMax - si.nTrackPos - 1 - k;
    break;
  default:
    return;
  }
  ScrollToColumn(v, column);
}

// Whether two built layouts break every line alike: their sets' tables, not the strings they
// were read from, and the numbers the walk uses.
static bool LaysOutAlike(const ColumnLayout& a, const ColumnLayout& b) {
  return a.rowsInUnits == b.rowsInUnits && a.tabWidth == b.tabWidth &&
         a.params.notes == b.params.notes && a.params.pageStep == b.params.pageStep &&
         static_cast<long long>(a.params.rubyHalf) * b.params.textHalf ==
             static_cast<long long>(b.params.rubyHalf) * a.params.textHalf &&
         (a.params.textHalf > 0) == (b.params.textHalf > 0) &&
         a.params.cellPixels == b.params.cellPixels && a.params.pitchPixels == b.params.pitchPixels &&
         a.startTable.single == b.startTable.single && a.startTable.pair == b.startTable.pair &&
         a.endTable.single == b.endTable.single && a.endTable.pair == b.endTable.pair;
}

void LoadLayoutParams(ViewState& state) {
  LayoutParams params{};
  params.rowsInUnits = 2 * std::max(state.RowsPerColumn, 1);
  // A tab width below 1 (a hand-edited "TabWidth=0" or a negative one) would divide by zero in
  // the tab-stop arithmetic; the nearest valid width, 1, is used and the setting kept as it is.
  params.tabWidth = std::max(state.TabWidth, 1);
  params.startSet = state.ConfListStart;
  params.endSet = state.ConfListEnd;
  params.notes = state.AozoraNotes != 0;
  params.pageStep = state.Layout.params.pageStep; // RelayoutView follows the view's width
  // A ruby longer than its base gets room in the column, measured as the painter sets it.
  params.textHalf = state.TextFont.cellSize / 2;
  params.rubyHalf = state.RubyFont.cellSize / 2;
  // A figure's columns follow the cells: zoom and fonts count them again.
  params.cellPixels = state.TextFont.cellSize;
  params.pitchPixels = state.TextFont.cellSize + state.RubyFont.cellSize;
  // Each build that lays out otherwise is a new generation (never 0): lines counted under an
  // earlier one are stale. One that lays out alike keeps its generation, so that the lines an
  // early load counted before the document's reset need not be counted again.
  // The tables are large for the stack; without room for the copy the build is a new generation.
  std::unique_ptr<ColumnLayout> before(new (std::nothrow) ColumnLayout(state.Layout));
  const uint32_t next = state.Layout.generation + 1;
  const bool known = state.Layout.generation != 0;
  BuildColumnLayout(state.Layout, params);
  if (!known || !before || !LaysOutAlike(*before, state.Layout))
    state.Layout.generation = next != 0 ? next : 1;
}

// PageDown's step, which page breaks pad to: one column less than the columns in view.
static int PageStepOf(const PageMetrics& m) {
  return m.columnsPerPage > 1 ? m.columnsPerPage - 1 : 1;
}

// Only a document with page breaks is counted again when the view's width changes.
static bool HasPageBreaks(const LineList* lines) {
  for (const ListNode* node = lines ? lines->next : nullptr; node; node = node->next)
    if (const LineRecord* record = LineRecordOf(node))
      if (IsPageBreakLine(record->text)) return true;
  return false;
}

void RelayoutView(const ViewContext& v) {
  HWND view = v.view;
  ViewState* state = v.state;
  if (state == nullptr) {
    EnableScrollBar(view, SB_HORZ, ESB_DISABLE_BOTH);
    return;
  }
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  HWND frame = GetAncestor(view, GA_ROOT);
  if (frame != nullptr && GetWindowPlacement(frame, &placement) &&
      placement.showCmd == SW_SHOWMINIMIZED) {
    return;
  }
  const PageMetrics m = GetPageMetrics(v);
  // Page breaks pad to the page step: with notes on, a new width recounts too.
  const bool newStep = state->AozoraNotes && PageStepOf(m) != state->Layout.params.pageStep &&
                       HasPageBreaks(state->Lines);
  if (state->RowsPerColumn == m.rowsPerColumn && !newStep) return;
  // Margins larger than the window keep the old layout, unless it is stale: then the lines'
  // counts may no longer match the installed parameters, and a layout of one row per column,
  // with nothing painted, is made so that counts and walks agree again.
  if ((m.height < 0 || m.width < 0) && state->RowsPerColumn != -1) return;

  ListNode* anchorLine = nullptr;
  const char* anchorChar = nullptr;
  if (state->Lines != nullptr) {
    anchorLine = FindPosition(state->Layout, state->Lines, state->Columns, TopColumn(view) - 1, 0,
                              anchorChar);
  }

  // Recounting lines takes long enough to watch: the status bar says so meanwhile.
  const bool recount = state->Lines != nullptr && state->Lines->next != nullptr;
  if (recount) {
    ShowStatusString(v, IDS_RELAYOUT);
    v.host->PaintStatusNow(v.view);
  }
  state->RowsPerColumn = m.rowsPerColumn;
  state->Layout.params.pageStep = PageStepOf(m);
  LoadLayoutParams(*state);
  int total = 0;
  if (recount) {
    // Every line counted again on the counting threads beside this one, which counts too and
    // waits for them: a long document repaints in a fraction of a serial count.
    if (!state->Columns) state->Columns = NewColumnMap();
    SystemThreads threads(THREAD_PRIORITY_NORMAL);
    if (!RecountOnThreads(state->Layout, state->Lines, state->Columns, &threads,
                          ProcessorsBeside(CountingPool::kMostThreads)))
      RecountAllColumns(state->Layout, state->Lines, state->Columns, state->Lines);
    total = TotalColumns(state->Columns);
  }
  if (recount) ShowRestingStatus(v);

  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL;
  si.nMin = 0;
  si.nMax = total + m.columnsPerPage;
  si.nPage = static_cast<UINT>(m.columnsPerPage);
  // Setting the range sets the arrows by the system's rule, and the rule here may set them
  // back, drawing the bar each time, at a cost of milliseconds: a bar that is so already is left
  // alone.
  if (!BarIsAlready(view, si)) {
    SetScrollInfo(view, SB_HORZ, &si, TRUE);
    ApplyScrollEnableRule(view, si.nMax, m.columnsPerPage);
  }

  int anchor = 0;
  if (anchorLine != nullptr && anchorLine != state->Lines) {
    anchor =
        LocateInColumns(state->Layout, state->Lines, state->Columns, anchorLine, anchorChar).column;
  }
  ScrollToColumn(v, anchor);
}

bool HitTest(const ViewContext& v, int x, int y, HitResult* result) {
  const ViewState* state = v.state;
  if (state == nullptr || state->Lines == nullptr || result == nullptr) return false;
  const RECT rc = TextRect(v);
  const Cells c = CellsOf(*state);
  // Cells of one pixel or less (a hostile font size) must not divide by zero.
  const int pitch = std::max(c.p, 1);
  const int unit = std::max(c.t / 2, 1);
  const int d = rc.right - x;
  result->columnOffset = d < 0 ? 0 : d / pitch;
  result->row = (y - rc.top) / unit;
  return true;
}

LRESULT EraseViewBackground(const ViewContext& v, HDC device) {
  RECT rc{};
  GetClientRect(v.view, &rc);
  const ViewState* state = v.state;
  FillRectColor(device, rc,
                state != nullptr ? state->TextFont.background : GetSysColor(COLOR_WINDOW));
  return 1;
}

void InvalidateBand(const ViewContext& v, const TextPosition& first, const TextPosition& second,
                    int top) {
  HWND view = v.view;
  const ViewState* state = v.state;
  if (state == nullptr || state->Lines == nullptr || second.line == nullptr ||
      second.character == nullptr) {
    return;
  }
  const RECT R = TextRect(v);
  RECT client{};
  GetClientRect(view, &client);
  const Cells cells = CellsOf(*state);
  const int P = cells.p;
  const int r = cells.r;
  const int t = cells.t;
  const int h = t / 2;

  const ColumnRow one =
      LocateInColumns(state->Layout, state->Lines, state->Columns, first.line, first.character);
  const ColumnRow two =
      LocateInColumns(state->Layout, state->Lines, state->Columns, second.line, second.character);
  const int c1 = std::min(one.column, two.column) - top;
  const int c2 = std::max(one.column, two.column) - top;
  int r1 = std::min(one.row, two.row);
  const int r2 = std::max(one.row, two.row);

  // A tab's rows begin where the character before it ends.
  const TextPosition& e = two.row < one.row ? second : first;
  if (e.line != nullptr && e.character != nullptr && *e.character == '\t') {
    const auto* record = static_cast<const LineRecord*>(e.line->payload);
    const char* before = record != nullptr ? CharBefore(record->text, e.character) : nullptr;
    if (before == nullptr) {
      r1 = 0;
    } else {
      const ColumnRow b =
          LocateInColumns(state->Layout, state->Lines, state->Columns, e.line, before);
      r1 = (b.column - top == c1 && b.row >= 0) ? b.row + 1 : 0;
    }
  }

  const int xA = R.right - c1 * P - r;
  const int xB = R.right - c2 * P - r;
  const int y1 = R.top + (r1 - 2) * h;
  const int y2 = R.top + (r2 + 2) * h;
  if (c1 == c2) {
    Invalidate(view, xA - 1 + r, y1 - 1, xA + P + 2 + r, y2 + t + 2);
    return;
  }
  Invalidate(view, xA - 1, y1 - 1, xA + P + 2, client.bottom + 2);
  Invalidate(view, xB - 1, client.top, xB + P + 2, y2 + t + 1);
  if (xA - xB > P) Invalidate(view, xB + P + 1, client.top, xA + 2, client.bottom);
}

void ClearSelection(const ViewContext& v) {
  ViewState* state = v.state;
  if (state == nullptr || state->SelectionRange.anchor.character == nullptr) return;
  InvalidateBand(v, state->SelectionRange.anchor, state->SelectionRange.end, TopColumn(v.view));
  state->SelectionRange = Selection{};
  v.host->CommandStatesChanged(v.view);
}
