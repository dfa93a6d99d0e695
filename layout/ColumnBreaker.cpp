// The column-break rules: kinsoku sets, tab stops, row advance and the column count of a line.
#include "layout/ColumnBreaker.h"

#include "document/LineIndex.h"

namespace {

// The installed block, and the two numbers the walk divides or compares by, made safe.
LayoutParams installed = {2, 4, nullptr, nullptr};
int rowsInUnits = 2;
int tabWidth = 4;

} // namespace

void SetLayoutParams(const LayoutParams& params) noexcept {
  installed = params;
  rowsInUnits = params.rowsInUnits < 2 ? 2 : params.rowsInUnits;
  tabWidth = params.tabWidth < 1 ? 1 : params.tabWidth;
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

bool BreaksBefore(const char* p, int row) noexcept {
  if (OpeningRunReachesEnd(installed.endSet, p, row, rowsInUnits)) return true;
  return row >= rowsInUnits && !InKinsokuSet(installed.startSet, p);
}

int TabAdvance(int w, int row) noexcept {
  if (w < 1) w = 1;
  return w * ((w + row) / w) - row;
}

int AdvanceRow(const char* p, int row) noexcept {
  if (*p == '\t') return row + TabAdvance(tabWidth, row);
  return row + (IsLeadByte(static_cast<unsigned char>(*p)) ? 2 : 1);
}

int CountColumns(const char* line) noexcept {
  if (!line || !*line) return 1;
  int columns = 1;
  ColumnWalk w;
  StartColumnWalk(w, line);
  while (StepColumnWalk(w))
    if (w.broke) ++columns;
  return columns;
}

void RecountAllColumns(ListNode* from) noexcept {
  for (ListNode* node = from; node; node = node->next) {
    if (auto record = static_cast<LineRecord*>(node->payload)) record->columns = CountColumns(record->text);
  }
  LineIndexColumnsChanged(from);
}
