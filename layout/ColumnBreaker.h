// Breaking a line into columns under the kinsoku and tab rules. Counting, mapping and painting
// all use this one column walk, so counted, mapped and painted columns agree.
#pragma once
#include "document/List.h"

struct LayoutParams {
  int rowsInUnits;          // column height in half-width units (2 x rows per column)
  int tabWidth;             // tab stop distance in half-width units, at least 1
  const char* startSet;     // may not begin a column ("ConfListStart"); not owned
  const char* endSet;       // may not end a column ("ConfListEnd"); not owned
};

void SetLayoutParams(const LayoutParams& params) noexcept;
const LayoutParams& CurrentLayoutParams() noexcept;
bool InKinsokuSet(const char* set, const char* p) noexcept;
bool OpeningRunReachesEnd(const char* set, const char* p, int row, int limit) noexcept;
bool BreaksBefore(const char* p, int row) noexcept;
int TabAdvance(int tabWidth, int row) noexcept;
int AdvanceRow(const char* p, int row) noexcept;
int CountColumns(const char* line) noexcept;
// Also tells the index of the line list that holds `from` that its counts changed.
void RecountAllColumns(ListNode* from) noexcept;
