// The column-break rules: kinsoku sets, tab stops, row advance, the column walk and the column
// count of a line.
#include "layout/ColumnBreaker.h"

#include <algorithm>
#include <bitset>
#include <cstring>

#include "document/LineIndex.h"
#include "layout/Ruby.h"
#include "layout/SjisChar.h"

namespace {

// A kinsoku set as lookup tables, built when the set is installed, so that the break test costs
// the same for every character. It answers exactly what InKinsokuSet's walk of the string
// answers: a member starting with a lead byte is that byte and the byte after it (whatever it
// is), any other member is one byte.
struct SetTable {
  std::bitset<256> single;
  std::bitset<65536> pair; // first byte x 256 + second byte
};

void BuildTable(SetTable& t, const char* set) {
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

inline bool InTable(const SetTable& t, const char* p) {
  auto u = reinterpret_cast<const unsigned char*>(p);
  return IsLeadByte(u[0]) ? t.pair.test(u[0] * 256u + u[1]) : t.single.test(u[0]);
}

// The installed block, its sets as tables, and the two numbers the walk divides or compares by,
// made safe: a height below 2 units would break before a line's first character, a tab width
// below 1 would divide by zero.
LayoutParams installed = {2, 4, nullptr, nullptr};
SetTable startTable, endTable;
int rowsInUnits = 2;
int tabWidth = 4;

inline bool RunReachesEnd(const SetTable& t, const char* p, int row, int limit) {
  if (row == 0) return false;
  for (const char* q = p; *q && InTable(t, q);) {
    q = NextChar(q);
    if (static_cast<long long>(q - p) + row >= limit) return true;
  }
  return false;
}

inline bool Breaks(const char* p, int row) {
  if (RunReachesEnd(endTable, p, row, rowsInUnits)) return true;
  return row >= rowsInUnits && !InTable(startTable, p);
}

inline int Tab(int w, int row) {
  if (w < 1) w = 1;
  long long ww = w; // w + row must not overflow for any row
  return static_cast<int>(ww * ((ww + row) / ww) - row);
}

inline int Advance(const char* p, int row) {
  if (*p == '\t') return row + Tab(tabWidth, row);
  return row + (IsLeadByte(static_cast<unsigned char>(*p)) ? 2 : 1);
}

inline bool Step(ColumnWalk& w) {
  const char* p = w.next;
  if (!p || !*p) return false;
  w.broke = Breaks(p, w.row);
  if (w.broke) w.row = 0;
  const char* q = p;
  w.ruby = nullptr;
  if (IsRubyOpen(p)) q = SkipRubyAnnotation(p, &w.ruby);
  w.placed = !w.ruby && !IsRubyMarker(q);
  if (w.placed) w.row = Advance(q, w.row);
  w.item = q;
  w.next = NextChar(q);
  return true;
}

} // namespace

void SetLayoutParams(const LayoutParams& params) noexcept {
  installed = params;
  BuildTable(startTable, params.startSet);
  BuildTable(endTable, params.endSet);
  rowsInUnits = params.rowsInUnits < 2 ? 2 : params.rowsInUnits;
  // A tab at least as wide as the column fills the column wherever it starts, so every width
  // from the column height up breaks alike; the height is used for them, which keeps rows far
  // from overflowing and a tab's drawn run within one column.
  tabWidth = params.tabWidth < 1 ? 1 : std::min(params.tabWidth, rowsInUnits);
}

const LayoutParams& CurrentLayoutParams() noexcept { return installed; }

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

bool BreaksBefore(const char* p, int row) noexcept { return Breaks(p, row); }

int TabAdvance(int w, int row) noexcept { return Tab(w, row); }

int AdvanceRow(const char* p, int row) noexcept { return Advance(p, row); }

void StartColumnWalk(ColumnWalk& w, const char* line) noexcept {
  w.next = line;
  w.item = line;
  w.ruby = nullptr;
  w.row = 0;
  w.broke = false;
  w.placed = false;
}

bool StepColumnWalk(ColumnWalk& w) noexcept { return Step(w); }

int CountColumns(const char* line) noexcept {
  if (!line || !*line) return 1;
  int columns = 1;
  ColumnWalk w;
  StartColumnWalk(w, line);
  while (Step(w))
    if (w.broke) ++columns;
  return columns;
}

void RecountAllColumns(ListNode* from) noexcept {
  for (ListNode* node = from; node; node = node->next) {
    if (auto record = static_cast<LineRecord*>(node->payload))
      record->columns = CountColumns(record->text);
  }
  LineIndexColumnsChanged(from);
}
