// A place in the text, and the selection between two, apart from the mapping
// (core/layout/PositionMap.h), so that what only holds a place does not see the column walk.
#pragma once

struct ListNode;

struct TextPosition {
  int column;            // 1-based first column of the line (see OrderSelection)
  ListNode* line;        // null: no position
  const char* character; // null: no character
};

struct Selection {
  TextPosition anchor; // where the drag began
  TextPosition end;    // where the drag is now; may precede the anchor
};

// A place in the columns: a 1-based column number and the row in it.
struct ColumnRow {
  int column;
  int row;
};
