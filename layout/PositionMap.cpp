// Mapping between global column numbers and places in the text. Whole lines are skipped with
// their stored column counts (through the line list's index when it has one); inside a line
// the column walk finds the place, so the mapping agrees with the painter.
#include "layout/PositionMap.h"

#include <climits>
#include <cstdint>
#include <functional>

#include "document/LineIndex.h"
#include "layout/ColumnBreaker.h"

namespace {

int ColumnsOf(const ListNode* node) {
  return node->payload ? static_cast<const LineRecord*>(node->payload)->columns : 0;
}

// Sums run in 64 bits so that hostile counts cannot overflow; results are clamped to int.
int ClampToInt(int64_t v) {
  return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

} // namespace

int TotalColumns(const ListNode* head) noexcept {
  if (LineIndex* x = FindLineIndex(head)) return LineIndexTotalColumns(x);
  int64_t total = 0;
  for (const ListNode* node = head; node; node = node->next) total += ColumnsOf(node);
  return ClampToInt(total);
}

int FirstColumnOfLine(const ListNode* head, const ListNode* line) noexcept {
  if (!line) return 0;
  if (LineIndex* x = FindLineIndex(head)) return LineIndexFirstColumn(x, line);
  int64_t count = 1;
  for (const ListNode* node = head; node; node = node->next) {
    if (node == line) return ClampToInt(count);
    count += ColumnsOf(node);
  }
  return 0;
}

ListNode* FindLineByColumn(ListNode* head, int& n) noexcept {
  if (LineIndex* x = FindLineIndex(head)) return LineIndexFindByColumn(x, n);
  int64_t accumulated = 0;
  for (ListNode* node = head; node; node = node->next) {
    int64_t c = ColumnsOf(node);
    if (accumulated + c >= n) {
      n = ClampToInt(accumulated);
      return node;
    }
    accumulated += c;
  }
  return nullptr;
}

void StartColumnLocator(ColumnLocator& locator, const ListNode* head,
                        const ListNode* line) noexcept {
  locator = ColumnLocator{};
  if (!line || !line->payload) return;
  locator.line = line;
  locator.at = ColumnRow{FirstColumnOfLine(head, line), 0};
  StartColumnWalk(locator.walk, static_cast<const LineRecord*>(line->payload)->text);
}

// The walk only goes forward, so one locator must be asked for places in ascending order; an
// earlier `p` gets the current place back. Past the last item the answer stays at the last place
// reached.
ColumnRow LocateNext(ColumnLocator& locator, const char* p) noexcept {
  if (!locator.line) return ColumnRow{0, 0};
  // p may point anywhere, even outside the line: compare addresses as numbers.
  const uintptr_t target = reinterpret_cast<uintptr_t>(p);
  ColumnWalk& w = locator.walk;
  // Before the first step the walk has no item to compare, hence `stepped`.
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

ColumnRow LocateInColumns(const ListNode* head, const ListNode* line, const char* p) noexcept {
  ColumnLocator locator;
  StartColumnLocator(locator, head, line);
  return LocateNext(locator, p);
}

const char* FindCharInLine(const char* text, int k, int row) noexcept {
  if (!text || !*text) return nullptr;
  const char* previous = text;
  ColumnWalk w;
  StartColumnWalk(w, text);
  while (StepColumnWalk(w)) {
    if (w.broke) --k;
    if (k < 0) return previous;
    if (k == 0 && w.row > row) return w.item;
    previous = w.item;
  }
  return nullptr;
}

ListNode* FindPosition(ListNode* head, int columnIndex, int row, const char*& p) noexcept {
  p = nullptr;
  if (columnIndex == INT_MAX)
    return nullptr; // beyond every document; columnIndex + 1 would overflow
  int n = columnIndex + 1;
  ListNode* line = FindLineByColumn(head, n);
  if (line && line->payload)
    p = FindCharInLine(static_cast<const LineRecord*>(line->payload)->text, columnIndex - n, row);
  return line;
}

bool OrderSelection(const ListNode* lines, Selection& s) noexcept {
  s.anchor.column = FirstColumnOfLine(lines, s.anchor.line);
  s.end.column = FirstColumnOfLine(lines, s.end.line);
  if (s.end.column != s.anchor.column) return s.end.column < s.anchor.column;
  return std::less<const char*>()(s.end.character, s.anchor.character);
}
