// The view's column map: per-line counts in fixed chunks with lazily filled group sums. See
// ColumnMap.h for the design.
#include "core/layout/ColumnMap.h"

#include <climits>
#include <cstring>
#include <functional>

#include "core/document/LineIndex.h"
#include "core/layout/ColumnBreaker.h"
#include "core/layout/TextPosition.h"

namespace {

// 4096 counts per chunk (16 KB), summed per group of 32 lines: a place inside a group is found
// by adding up at most 32 counts.
constexpr int32_t kChunkShift = 12;
constexpr int32_t kChunkLines = 1 << kChunkShift;
constexpr int32_t kChunkMask = kChunkLines - 1;
constexpr int32_t kGroupShift = 5;
constexpr int32_t kGroupsPerChunk = 1 << (kChunkShift - kGroupShift);

int ClampToInt(int64_t v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

} // namespace

struct ColumnMap {
  int32_t** chunks; // chunks[c][i]: the count of line (c << kChunkShift) + i + 1
  int32_t chunkCount;
  int32_t chunkCapacity;
  int32_t count; // lines held
  uint32_t generation;
  // before[g]: the columns of the lines below group g (line numbers 32g + 1 on); one a group,
  // and one more. The sums are a cache: the queries, const to their callers, fill them.
  int64_t* before;
  int32_t validGroups; // before[0..validGroups] hold (before[0] is 0)
};

namespace {

int32_t& CountAt(const ColumnMap* m, int32_t i) { // i: 0-based
  return m->chunks[i >> kChunkShift][i & kChunkMask];
}

int32_t FullGroups(const ColumnMap* m) { return m->count >> kGroupShift; }

int64_t ColumnsBetween(const ColumnMap* m, int32_t from, int32_t to) { // 0-based, [from, to)
  int64_t sum = 0;
  while (from < to) {
    const int32_t* chunk = m->chunks[from >> kChunkShift];
    int32_t i = from & kChunkMask;
    int32_t end = i + (to - from);
    if (end > kChunkLines) end = kChunkLines;
    from += end - i;
    for (; i < end; ++i) sum += chunk[i];
  }
  return sum;
}

void Extend(ColumnMap* m, int32_t upTo) {
  for (int32_t g = m->validGroups; g < upTo; ++g)
    m->before[g + 1] = m->before[g] + ColumnsBetween(m, g << kGroupShift, (g + 1) << kGroupShift);
  if (upTo > m->validGroups) m->validGroups = upTo;
}

// The columns of the first `lines` lines.
int64_t ColumnsBefore(const ColumnMap* map, int32_t lines) {
  auto m = const_cast<ColumnMap*>(map);
  const int32_t g = lines >> kGroupShift;
  Extend(m, g);
  return m->before[g] + ColumnsBetween(m, g << kGroupShift, lines);
}

void Lower(ColumnMap* m, int32_t i) { // 0-based line whose count changed
  const int32_t group = i >> kGroupShift;
  if (group < m->validGroups) m->validGroups = group;
}

bool Reserve(ColumnMap* m, int32_t lines) {
  const int32_t chunks = lines == 0 ? 0 : ((lines - 1) >> kChunkShift) + 1;
  if (chunks > m->chunkCapacity) {
    int32_t capacity = m->chunkCapacity ? m->chunkCapacity : 8;
    while (capacity < chunks) capacity *= 2;
    auto list = static_cast<int32_t**>(AllocBlock(sizeof(int32_t*) * capacity));
    auto before =
        static_cast<int64_t*>(AllocBlock(sizeof(int64_t) * (capacity * kGroupsPerChunk + 1)));
    if (!list || !before) {
      FreeBlock(list);
      FreeBlock(before);
      return false;
    }
    if (m->chunkCount) std::memcpy(list, m->chunks, sizeof(int32_t*) * m->chunkCount);
    std::memcpy(before, m->before, sizeof(int64_t) * (m->validGroups + 1));
    FreeBlock(m->chunks);
    FreeBlock(m->before);
    m->chunks = list;
    m->before = before;
    m->chunkCapacity = capacity;
  }
  while (m->chunkCount < chunks) {
    auto chunk = static_cast<int32_t*>(AllocBlock(sizeof(int32_t) * kChunkLines));
    if (!chunk) return false;
    m->chunks[m->chunkCount++] = chunk;
  }
  return true;
}

} // namespace

ColumnMap* NewColumnMap() noexcept {
  auto m = static_cast<ColumnMap*>(AllocBlock(sizeof(ColumnMap)));
  if (!m) return nullptr;
  m->before = static_cast<int64_t*>(AllocBlock(sizeof(int64_t)));
  if (!m->before) {
    FreeBlock(m);
    return nullptr;
  }
  return m;
}

void FreeColumnMap(ColumnMap* m) noexcept {
  if (!m) return;
  for (int32_t c = 0; c < m->chunkCount; ++c) FreeBlock(m->chunks[c]);
  FreeBlock(m->chunks);
  FreeBlock(m->before);
  FreeBlock(m);
}

int32_t ColumnMapLines(const ColumnMap* m) noexcept { return m ? m->count : 0; }
uint32_t ColumnMapGeneration(const ColumnMap* m) noexcept { return m ? m->generation : 0; }
void SetColumnMapGeneration(ColumnMap* m, uint32_t generation) noexcept {
  if (m) m->generation = generation;
}

bool AppendColumns(ColumnMap* m, const int32_t* columns, int32_t count) noexcept {
  if (!m || count <= 0) return m != nullptr && count == 0;
  if (count > INT32_MAX - m->count || !Reserve(m, m->count + count)) return false;
  for (int32_t k = 0; k < count; ++k) CountAt(m, m->count + k) = columns[k] < 0 ? 0 : columns[k];
  m->count += count;
  return true;
}

bool ResizeColumnMap(ColumnMap* m, int32_t lines) noexcept {
  if (!m || lines < 0) return false;
  if (lines > m->count) {
    if (!Reserve(m, lines)) return false;
    for (int32_t i = m->count; i < lines; ++i) CountAt(m, i) = 0;
  } else if (lines < m->count) {
    Lower(m, lines);
  }
  m->count = lines;
  if (m->validGroups > FullGroups(m)) m->validGroups = FullGroups(m);
  return true;
}

int32_t LineColumns(const ColumnMap* m, int32_t line) noexcept {
  return m && line >= 1 && line <= m->count ? CountAt(m, line - 1) : 0;
}

void SetLineColumns(ColumnMap* m, int32_t line, int32_t columns) noexcept {
  if (!m || line < 1 || line > m->count) return;
  CountAt(m, line - 1) = columns < 0 ? 0 : columns;
  Lower(m, line - 1);
}

int32_t* ColumnsInPlace(ColumnMap* m, int32_t line, int32_t* room) noexcept {
  *room = 0;
  if (!m || line < 1 || line > m->count) return nullptr;
  const int32_t i = line - 1;
  const int32_t chunkEnd = (i | kChunkMask) + 1;
  *room = (chunkEnd < m->count ? chunkEnd : m->count) - i;
  return &CountAt(m, i);
}

void ColumnsChangedFrom(ColumnMap* m, int32_t line) noexcept {
  if (m && line >= 1) Lower(m, line - 1);
}

int TotalColumns(const ColumnMap* m) noexcept {
  return m ? ClampToInt(ColumnsBefore(m, m->count)) : 0;
}

int ColumnMapFirstColumn(const ColumnMap* m, int32_t line) noexcept {
  if (!m || line < 0 || line > m->count) return 0;
  return ClampToInt(1 + (line == 0 ? 0 : ColumnsBefore(m, line - 1)));
}

// Sums never fall, so a binary search over the groups, then a walk of one group, finds the line.
int32_t ColumnMapFindLine(const ColumnMap* map, int& n) noexcept {
  if (!map) return -1;
  if (n <= 0) {
    n = 0;
    return 0;
  }
  auto m = const_cast<ColumnMap*>(map);
  const int32_t full = FullGroups(m);
  Extend(m, full);
  int32_t from;
  int64_t running;
  if (m->before[full] >= n) {
    int32_t lo = 0, hi = full - 1; // the first group whose end reaches n
    while (lo < hi) {
      const int32_t mid = lo + (hi - lo) / 2;
      if (m->before[mid + 1] >= n)
        hi = mid;
      else
        lo = mid + 1;
    }
    from = lo << kGroupShift;
    running = m->before[lo];
  } else {
    from = full << kGroupShift;
    running = m->before[full];
  }
  for (int32_t i = from; i < m->count; ++i) {
    const int32_t c = CountAt(m, i);
    if (running + c >= n) {
      n = ClampToInt(running);
      return i + 1;
    }
    running += c;
  }
  return -1;
}

bool ColumnMapCheck(const ColumnMap* m) noexcept {
  if (!m) return true;
  if (m->validGroups > FullGroups(m) || m->before[0] != 0) return false;
  int64_t running = 0;
  for (int32_t g = 0; g < m->validGroups; ++g) {
    for (int32_t i = g << kGroupShift; i < (g + 1) << kGroupShift; ++i) {
      if (CountAt(m, i) < 0) return false;
      running += CountAt(m, i);
    }
    if (m->before[g + 1] != running) return false;
  }
  return true;
}

int32_t ColumnsOfLine(const LineList* lines, const ColumnMap* map, const ListNode* line) noexcept {
  return LineColumns(map, LineIndexOrdinal(lines, line));
}

int FirstColumnOfLine(const LineList* lines, const ColumnMap* map, const ListNode* line) noexcept {
  const int32_t ordinal = LineIndexOrdinal(lines, line);
  return ordinal >= 0 ? ColumnMapFirstColumn(map, ordinal) : 0;
}

ListNode* FindLineByColumn(const LineList* lines, const ColumnMap* map, int& n) noexcept {
  if (!lines) return nullptr;
  const int32_t line = ColumnMapFindLine(map, n);
  return line >= 0 ? NthNode(lines, line) : nullptr;
}

bool OrderSelection(const LineList* lines, const ColumnMap* map, Selection& s) noexcept {
  s.anchor.column = FirstColumnOfLine(lines, map, s.anchor.line);
  s.end.column = FirstColumnOfLine(lines, map, s.end.line);
  if (s.end.column != s.anchor.column) return s.end.column < s.anchor.column;
  return std::less<const char*>()(s.end.character, s.anchor.character);
}

bool RecountAllColumns(const ColumnLayout& layout, const LineList* lines, ColumnMap* map,
                       const ListNode* from) noexcept {
  const int32_t first = LineIndexOrdinal(lines, from);
  if (first < 0 || !map) return true;
  if (!ResizeColumnMap(map, CountElements(lines))) return false;
  const int step = layout.params.pageStep;
  const bool pad = layout.params.notes && step > 0;
  int32_t line = first == 0 ? 1 : first;
  // The first column of `node`, kept only where page breaks pad.
  int64_t column = pad ? ColumnMapFirstColumn(map, line) : 1;
  for (const ListNode* node = first == 0 ? from->next : from; node; node = node->next, ++line) {
    const LineRecord* record = LineRecordOf(node);
    int32_t columns = 0;
    if (record) {
      columns = CountColumns(layout, record->text, record->block);
      if (pad && IsPageBreakLine(record->text)) columns = PageBreakColumns(column, step);
    }
    CountAt(map, line - 1) = columns;
    column += columns;
  }
  ColumnsChangedFrom(map, first == 0 ? 1 : first);
  map->generation = layout.generation;
  return true;
}

void PadPageBreaks(const ColumnLayout& layout, const LineList* lines, ColumnMap* map,
                   const ListNode* from) noexcept {
  const int step = layout.params.pageStep;
  if (!layout.params.notes || step <= 0 || !map) return;
  const int32_t first = LineIndexOrdinal(lines, from);
  if (first <= 0 || first > map->count) return;
  int64_t column = ColumnMapFirstColumn(map, first);
  bool padded = false;
  int32_t line = first;
  for (const ListNode* node = from; node && line <= map->count; node = node->next, ++line) {
    const LineRecord* record = LineRecordOf(node);
    if (record && IsPageBreakLine(record->text)) {
      CountAt(map, line - 1) = PageBreakColumns(column, step);
      padded = true;
    }
    column += CountAt(map, line - 1);
  }
  if (padded) ColumnsChangedFrom(map, first);
}
