// Mapping between global column numbers and places in the text. Whole lines are skipped with
// their counts in the view's column map; inside a line
// the column walk finds the place, so the mapping agrees with the painter.
#include "core/document/List.h"
#include "core/layout/PositionMap.h"

#include <climits>

#include "core/layout/ColumnMap.h"
#include "core/layout/ColumnBreaker.h"
#include "core/layout/ColumnLocator.h"

void StartColumnLocator(ColumnLocator& locator, const ColumnLayout& layout, const LineList* lines,
                        const ColumnMap* map, const ListNode* line) noexcept {
  locator.line = nullptr;
  locator.notes.count = 0;
  locator.walk = ColumnWalk{};
  locator.at = ColumnRow{};
  locator.stepped = locator.ended = false;
  if (!line || !line->payload) return;
  locator.line = line;
  locator.at = ColumnRow{FirstColumnOfLine(lines, map, line), 0};
  const LineRecord* record = static_cast<const LineRecord*>(line->payload);
  StartLineWalk(locator.walk, layout, record->text, record->block, locator.notes);
}

ColumnRow LocateNext(ColumnLocator& locator, const char* p) noexcept {
  if (!locator.line) return ColumnRow{0, 0};
  // p may point anywhere, even outside the line: compare addresses as numbers.
  const uintptr_t target = reinterpret_cast<uintptr_t>(p);
  ColumnWalk& w = locator.walk;
  if (locator.stepped && reinterpret_cast<uintptr_t>(w.item) >= target) return locator.at;
  while (!locator.ended) {
    if (!StepColumnWalk(w)) {
      locator.ended = true;
      break;
    }
    locator.stepped = true;
    if (w.broke && locator.at.column < INT_MAX) ++locator.at.column;
    locator.at.row = w.row;
    if (reinterpret_cast<uintptr_t>(w.item) >= target) break;
  }
  return locator.at;
}

ColumnRow LocateInColumns(const ColumnLayout& layout, const LineList* lines, const ColumnMap* map,
                          const ListNode* line, const char* p) noexcept {
  ColumnLocator locator;
  StartColumnLocator(locator, layout, lines, map, line);
  return LocateNext(locator, p);
}

const char* FindCharInLine(const ColumnLayout& layout, const char* text, int k, int row,
                           uint32_t block) noexcept {
  if (!text || !*text) return nullptr;
  const char* previous = text;
  ColumnWalk w;
  LineNotes notes;
  StartLineWalk(w, layout, text, block, notes);
  while (StepColumnWalk(w)) {
    if (w.broke) --k;
    if (k < 0) return previous;
    if (k == 0 && w.row > row) return w.item;
    previous = w.item;
  }
  return nullptr;
}

ListNode* FindPosition(const ColumnLayout& layout, const LineList* lines, const ColumnMap* map,
                       int columnIndex, int row, const char*& p) noexcept {
  p = nullptr;
  if (columnIndex == INT_MAX)
    return nullptr; // beyond every document; columnIndex + 1 would overflow
  int n = columnIndex + 1;
  ListNode* line = FindLineByColumn(lines, map, n);
  if (const LineRecord* record = LineRecordOf(line))
    p = FindCharInLine(layout, record->text, columnIndex - n, row, record->block);
  return line;
}
