// Mapping between global column numbers and places in the text. Whole lines are skipped with
// their stored column counts (through the line list's index); inside a line
// the column walk finds the place, so the mapping agrees with the painter.
#include "core/layout/PositionMap.h"

#include <climits>
#include <functional>

#include "core/document/LineIndex.h"
#include "core/layout/ColumnBreaker.h"
#include "core/layout/ColumnLocator.h"

int TotalColumns(const LineList* lines) noexcept {
  return lines ? LineIndexTotalColumns(lines->index) : 0;
}

int FirstColumnOfLine(const LineList* lines, const ListNode* line) noexcept {
  return lines && line ? LineIndexFirstColumn(lines->index, line) : 0;
}

void PadPageBreaks(const ColumnLayout& layout, LineList* lines, ListNode* from) noexcept {
  const int step = layout.params.pageStep;
  if (!layout.params.notes || step <= 0 || !LineIndexHolds(lines, from) || from == lines) return;
  int64_t column = FirstColumnOfLine(lines, from);
  bool padded = false;
  for (ListNode* node = from; node; node = node->next) {
    auto record = static_cast<LineRecord*>(node->payload);
    if (!record) continue;
    if (IsPageBreakLine(record->text)) {
      record->columns = PageBreakColumns(column, step);
      padded = true;
    }
    column += record->columns;
  }
  if (padded) LineIndexColumnsChanged(lines, from);
}

ListNode* FindLineByColumn(const LineList* lines, int& n) noexcept {
  return lines ? LineIndexFindByColumn(lines->index, n) : nullptr;
}

void StartColumnLocator(ColumnLocator& locator, const ColumnLayout& layout, const LineList* lines,
                        const ListNode* line) noexcept {
  locator.line = nullptr;
  locator.notes.count = 0;
  locator.walk = ColumnWalk{};
  locator.at = ColumnRow{};
  locator.stepped = locator.ended = false;
  if (!line || !line->payload) return;
  locator.line = line;
  locator.at = ColumnRow{FirstColumnOfLine(lines, line), 0};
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

ColumnRow LocateInColumns(const ColumnLayout& layout, const LineList* lines, const ListNode* line,
                          const char* p) noexcept {
  ColumnLocator locator;
  StartColumnLocator(locator, layout, lines, line);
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

ListNode* FindPosition(const ColumnLayout& layout, const LineList* lines, int columnIndex, int row,
                       const char*& p) noexcept {
  p = nullptr;
  if (columnIndex == INT_MAX)
    return nullptr; // beyond every document; columnIndex + 1 would overflow
  int n = columnIndex + 1;
  ListNode* line = FindLineByColumn(lines, n);
  if (const LineRecord* record = LineRecordOf(line))
    p = FindCharInLine(layout, record->text, columnIndex - n, row, record->block);
  return line;
}

bool OrderSelection(const LineList* lines, Selection& s) noexcept {
  s.anchor.column = FirstColumnOfLine(lines, s.anchor.line);
  s.end.column = FirstColumnOfLine(lines, s.end.line);
  if (s.end.column != s.anchor.column) return s.end.column < s.anchor.column;
  return std::less<const char*>()(s.end.character, s.anchor.character);
}
