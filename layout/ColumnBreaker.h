// Breaking a line into columns under the kinsoku and tab rules. Counting, mapping and painting
// all use this one column walk, so counted, mapped and painted columns agree.
#pragma once
#include "document/List.h"

struct LayoutParams {
  int rowsInUnits;      // column height in half-width units (2 x rows per column)
  int tabWidth;         // tab stop distance in half-width units, at least 1
  const char* startSet; // may not begin a column ("ConfListStart"); not owned
  const char* endSet;   // may not end a column ("ConfListEnd"); not owned
};

// Installs a copy. A column height below 2 units is used as 2 and a tab width below 1 as 1, so
// that no walk can hang or divide by zero, and a tab width above the column height as the
// height, which breaks alike; CurrentLayoutParams returns the block as installed.
// The two sets are read here: after changing a set's characters, install the block again.
void SetLayoutParams(const LayoutParams& params) noexcept;
const LayoutParams& CurrentLayoutParams() noexcept;
// A null set is an empty set.
bool InKinsokuSet(const char* set, const char* p) noexcept;
bool OpeningRunReachesEnd(const char* set, const char* p, int row, int limit) noexcept;
bool BreaksBefore(const char* p, int row) noexcept;
// w < 1 counts as 1.
int TabAdvance(int tabWidth, int row) noexcept;
int AdvanceRow(const char* p, int row) noexcept;
int CountColumns(const char* line) noexcept;
// Also tells the index of the line list that holds `from` that its counts changed.
void RecountAllColumns(ListNode* from) noexcept;

// The column walk, one item at a time. An item is a character, an annotation (standing at its
// closing 》, or at the terminator when it has none) or a marker ｜; the last two take no room.
//   ColumnWalk w; StartColumnWalk(w, text);
//   while (StepColumnWalk(w)) { w.broke, w.item, w.placed, w.row ... }
struct ColumnWalk {
  const char* next; // where the following step starts
  const char* item; // the item of the last step
  const char* ruby; // its ruby text when the item is an annotation, else null
  int row;          // row position after the item
  bool broke;       // a new column began before the item (row restarted at 0)
  bool placed;      // the item took room
};

void StartColumnWalk(ColumnWalk& w, const char* line) noexcept;
// Walks one item; false at the end of the line.
bool StepColumnWalk(ColumnWalk& w) noexcept;
