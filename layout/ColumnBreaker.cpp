// The column-break rules: kinsoku sets, tab stops, row advance, the column walk and the column
// count of a line.
#include "layout/ColumnBreaker.h"

#include <algorithm>
#include <cstring>

#include "document/LineIndex.h"
#include "layout/Ruby.h"
#include "layout/SjisChar.h"

namespace {

void BuildTable(KinsokuTable& t, const char* set) {
  t.single.reset();
  t.pair.reset();
  if (!set) return;
  for (const char* s = set; *s; s = NextChar(s)) {
    auto u = reinterpret_cast<const unsigned char*>(s);
    if (IsLeadByte(u[0]))
      t.pair.set(u[0] * 256u + u[1]);
    else
      t.single.set(u[0]);
  }
}

inline bool InTable(const KinsokuTable& t, const char* p) {
  auto u = reinterpret_cast<const unsigned char*>(p);
  return IsLeadByte(u[0]) ? t.pair.test(u[0] * 256u + u[1]) : t.single.test(u[0]);
}

inline bool RunReachesEnd(const KinsokuTable& t, const char* p, int row, int limit) {
  if (row == 0) return false;
  for (const char* q = p; *q && InTable(t, q);) {
    q = NextChar(q);
    if (static_cast<long long>(q - p) + row >= limit) return true;
  }
  return false;
}

inline bool Breaks(const ColumnLayout& l, const char* p, int row) {
  if (RunReachesEnd(l.endTable, p, row, l.rowsInUnits)) return true;
  return row >= l.rowsInUnits && !InTable(l.startTable, p);
}

inline int Tab(int w, int row) {
  if (w < 1) w = 1;
  long long ww = w; // w + row must not overflow for any row
  return static_cast<int>(ww * ((ww + row) / ww) - row);
}

inline int Advance(const ColumnLayout& l, const char* p, int row) {
  if (*p == '\t') return row + Tab(l.tabWidth, row);
  return row + (IsLeadByte(static_cast<unsigned char>(*p)) ? 2 : 1);
}

// The layout is passed apart from the walk, so that a loop over one line (CountColumns) keeps it
// in registers instead of reading it through the walk at every step.
inline bool Step(ColumnWalk& w, const ColumnLayout& l) {
  const char* p = w.next;
  if (!p || !*p) return false;
  w.broke = Breaks(l, p, w.row);
  if (w.broke) w.row = 0;
  const char* q = p;
  w.ruby = nullptr;
  if (IsRubyOpen(p)) q = SkipRubyAnnotation(p, &w.ruby);
  w.placed = !w.ruby && !IsRubyMarker(q);
  if (w.placed) w.row = Advance(l, q, w.row);
  w.item = q;
  w.next = NextChar(q);
  return true;
}

} // namespace

void BuildColumnLayout(ColumnLayout& layout, const LayoutParams& params) noexcept {
  layout.params = params;
  BuildTable(layout.startTable, params.startSet);
  BuildTable(layout.endTable, params.endSet);
  // A height below 2 units would break before a line's first character, a tab width below 1
  // would divide by zero.
  layout.rowsInUnits = params.rowsInUnits < 2 ? 2 : params.rowsInUnits;
  // A tab at least as wide as the column fills the column wherever it starts, so every width
  // from the column height up breaks alike; the height is used for them, which keeps rows far
  // from overflowing and a tab's drawn run within one column.
  layout.tabWidth = params.tabWidth < 1 ? 1 : std::min(params.tabWidth, layout.rowsInUnits);
}

bool InKinsokuSet(const char* set, const char* p) noexcept {
  if (!set) return false;
  auto up = reinterpret_cast<const unsigned char*>(p);
  bool lead = IsLeadByte(up[0]);
  for (const char* s = set; *s; s = NextChar(s)) {
    auto us = reinterpret_cast<const unsigned char*>(s);
    if (IsLeadByte(us[0])) {
      // up[1] and us[1] exist: their first bytes are lead bytes, not terminators.
      if (lead && us[0] == up[0] && us[1] == up[1]) return true;
    } else if (!lead && us[0] == up[0]) {
      return true;
    }
  }
  return false;
}

bool OpeningRunReachesEnd(const char* set, const char* p, int row, int limit) noexcept {
  if (row == 0) return false;
  for (const char* q = p; *q && InKinsokuSet(set, q);) {
    q = NextChar(q);
    if (static_cast<long long>(q - p) + row >= limit) return true;
  }
  return false;
}

bool BreaksBefore(const ColumnLayout& layout, const char* p, int row) noexcept {
  return Breaks(layout, p, row);
}

int TabAdvance(int w, int row) noexcept { return Tab(w, row); }

int AdvanceRow(const ColumnLayout& layout, const char* p, int row) noexcept {
  return Advance(layout, p, row);
}

void StartColumnWalk(ColumnWalk& w, const ColumnLayout& layout, const char* line) noexcept {
  w.layout = &layout;
  w.next = line;
  w.item = line;
  w.ruby = nullptr;
  w.row = 0;
  w.broke = false;
  w.placed = false;
}

bool StepColumnWalk(ColumnWalk& w) noexcept { return Step(w, *w.layout); }

int CountColumns(const ColumnLayout& layout, const char* line) noexcept {
  if (!line || !*line) return 1;
  int columns = 1;
  ColumnWalk w;
  StartColumnWalk(w, layout, line);
  while (Step(w, layout))
    if (w.broke) ++columns;
  return columns;
}

void RecountAllColumns(const ColumnLayout& layout, LineList* lines, ListNode* from) noexcept {
  if (!LineIndexHolds(lines, from)) return;
  for (ListNode* node = from; node; node = node->next) {
    if (auto record = static_cast<LineRecord*>(node->payload))
      record->columns = CountColumns(layout, record->text);
  }
  LineIndexColumnsChanged(lines, from);
}
