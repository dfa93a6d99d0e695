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

// The rules that keep things whole are rare work beside the walk's every step: kept out of line
// and given the walk's fields by value, so that the step stays small and its state in registers.
#define SENDARA_RARE __attribute__((noinline))

// The next opener from `from` on, found by bytes (fast on lines without ruby) and therefore
// perhaps inside a character; null when there is none.
SENDARA_RARE const char* NextOpener(const char* from) {
  // Openers lie a few dozen bytes apart in a novel with ruby: a plain scan beats strstr's set-up.
  for (const char* q = from; *q; ++q)
    if (q[0] == '\x81' && q[1] == '\x73') return q;
  return nullptr;
}

// Where the base of the opener begins; the opener itself when it has none.
SENDARA_RARE const char* BaseStartOf(const char* line, const char* opener) {
  const int base = FindRubyBase(line, static_cast<int>(opener - line) + 2);
  return base >= 0 ? line + base : opener;
}

// A base that fits in a column is never broken: the column breaks before the base when, begun
// at `row`, it would cross the column end. A base longer than a column breaks as any text, and
// so does one holding a tab (a tab's width depends on where it starts).
SENDARA_RARE bool BaseCrossesEnd(const char* p, const char* opener, int row, int limit) {
  int width = 0;
  const char* c = p;
  for (; c < opener; c = NextChar(c)) {
    if (IsRubyOpen(c) || !*c || *c == '\t') return false;
    width += IsLeadByte(static_cast<unsigned char>(*c)) ? 2 : 1;
  }
  // Stepping whole characters must land on the opener, or it is no 《 of this line.
  return c == opener && width <= limit && row + width > limit;
}

// …, ‥ and ― come in pairs (……, ‥‥, ――) that are never split: the column breaks before the
// first of a pair that would cross the column end. In a longer run the pairs count from its
// start.
inline unsigned PairCode(const char* p) {
  if (p[0] != '\x81') return 0;
  const unsigned second = static_cast<unsigned char>(p[1]);
  return second == 0x63 || second == 0x64 || second == 0x5C ? 0x8100u + second : 0;
}

SENDARA_RARE bool PairCrossesEnd(const char* p, int row, int limit, unsigned lastCode, int run) {
  const unsigned code = PairCode(p);
  if (PairCode(p + 2) != code) return false;
  if (code == lastCode && run % 2 == 1) return false; // the second of a pair
  return limit >= 4 && row + 4 > limit;
}

// The layout is passed apart from the walk, so that a loop over one line (CountColumns) keeps it
// in registers instead of reading it through the walk at every step.
inline __attribute__((always_inline)) bool Step(ColumnWalk& w, const ColumnLayout& l) {
  const char* p = w.next;
  if (!p || !*p) return false;
  const int limit = l.rowsInUnits;
  w.broke = Breaks(l, p, w.row);
  // The rules that keep things whole apply where a column holds something already. Without
  // tabs a base's width in units is at most its length in bytes: only a base that begins less
  // than the column's room before the opener can cross the column end.
  if (!w.broke && w.row > 0) {
    if (w.opener && p < w.opener && w.row + (w.opener - p) > limit) {
      if (!w.baseStart) w.baseStart = BaseStartOf(w.line, w.opener);
      w.broke = p == w.baseStart && BaseCrossesEnd(p, w.opener, w.row, limit);
    }
    if (!w.broke && PairCode(p) != 0)
      w.broke = PairCrossesEnd(p, w.row, limit, w.pairCode, w.pairRun);
  }
  if (w.broke) w.row = 0;
  const char* q = p;
  w.ruby = nullptr;
  if (IsRubyOpen(p)) q = SkipRubyAnnotation(p, &w.ruby);
  w.placed = !w.ruby && !IsRubyMarker(q);
  if (w.placed) {
    w.row = Advance(l, q, w.row);
    const unsigned code = PairCode(q);
    if (code != 0 || w.pairCode != 0) {
      w.pairRun = code != 0 && code == w.pairCode ? w.pairRun + 1 : 1;
      w.pairCode = code;
    }
  }
  w.item = q;
  w.next = NextChar(q);
  if (w.opener && w.next > w.opener) {
    w.opener = NextOpener(w.next);
    w.baseStart = nullptr;
  }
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
  w.line = line;
  w.opener = line ? NextOpener(line) : nullptr;
  w.baseStart = nullptr;
  w.pairCode = 0;
  w.pairRun = 0;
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
