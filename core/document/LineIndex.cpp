// The index beside a line list: node storage in ordinal order, the node <-> ordinal mapping and
// lazily filled cumulative column counts per chunk. See LineIndex.h for the design.
#include "core/document/LineIndex.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "core/document/LineBatch.h"

namespace {

// 1024 nodes per chunk: ordinal -> slot is a shift and a mask, and a short document wastes
// little (8 KB in the 32-bit program). The columns are summed per group of 32 lines, a quarter
// of a byte a line, so that a position inside a group is found by adding up at most 32 counts.
constexpr int32_t kChunkShift = 10;
constexpr int32_t kChunkNodes = 1 << kChunkShift;
constexpr int32_t kChunkMask = kChunkNodes - 1;
constexpr int32_t kGroupShift = 5;
constexpr int32_t kGroupLines = 1 << kGroupShift;
constexpr int32_t kGroupsPerChunk = 1 << (kChunkShift - kGroupShift);
constexpr int32_t kNoNegative = INT32_MAX;

struct Chunk {
  ListNode nodes[kChunkNodes];
};

struct ChunkByAddress {
  uintptr_t base; // address of nodes[0]
  int32_t number; // position in LineIndex::chunks
};

} // namespace

struct LineIndex {
  ListNode* head;            // ordinal 0, the line list itself; slot 0 of chunk 0 stays unused
  Chunk** chunks;            // by ordinal
  ChunkByAddress* byAddress; // sorted by base, for node -> ordinal
  int32_t chunkCount;
  int32_t chunkCapacity;
  int64_t* before; // before[g]: columns of the ordinals below group g; one a group, and one more
  int32_t count;   // elements after the head
  int32_t validGroups;   // before[0..validGroups] hold (before[0] is 0)
  int32_t firstNegative; // smallest group below validGroups with a negative count, else kNoNegative
  LineBlock* blocks;     // carved lines' storage, freed with the list
};

namespace {

ListNode* Slot(const LineIndex* x, int32_t ordinal) {
  return &x->chunks[ordinal >> kChunkShift]->nodes[ordinal & kChunkMask];
}

ListNode* Node(const LineIndex* x, int32_t ordinal) {
  return ordinal == 0 ? x->head : Slot(x, ordinal);
}

int32_t ColumnsOf(const ListNode* node) {
  return node->payload ? static_cast<const LineRecord*>(node->payload)->columns : 0;
}

int ClampToInt(int64_t v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

bool AddChunk(LineIndex* x) {
  if (x->chunkCount == x->chunkCapacity) {
    int32_t capacity = x->chunkCapacity ? x->chunkCapacity * 2 : 8;
    auto chunks = static_cast<Chunk**>(AllocBlock(sizeof(Chunk*) * capacity));
    auto byAddress = static_cast<ChunkByAddress*>(AllocBlock(sizeof(ChunkByAddress) * capacity));
    auto before =
        static_cast<int64_t*>(AllocBlock(sizeof(int64_t) * (capacity * kGroupsPerChunk + 1)));
    if (!chunks || !byAddress || !before) {
      FreeBlock(chunks);
      FreeBlock(byAddress);
      FreeBlock(before);
      return false;
    }
    if (x->chunkCount) {
      std::memcpy(chunks, x->chunks, sizeof(Chunk*) * x->chunkCount);
      std::memcpy(byAddress, x->byAddress, sizeof(ChunkByAddress) * x->chunkCount);
      std::memcpy(before, x->before, sizeof(int64_t) * (x->chunkCount * kGroupsPerChunk + 1));
    }
    FreeBlock(x->chunks);
    FreeBlock(x->byAddress);
    FreeBlock(x->before);
    x->chunks = chunks;
    x->byAddress = byAddress;
    x->before = before;
    x->chunkCapacity = capacity;
  }
  auto chunk = static_cast<Chunk*>(AllocBlock(sizeof(Chunk)));
  if (!chunk) return false;
  int32_t number = x->chunkCount++;
  x->chunks[number] = chunk;
  uintptr_t base = reinterpret_cast<uintptr_t>(chunk->nodes);
  int32_t at = number;
  while (at > 0 && x->byAddress[at - 1].base > base) {
    x->byAddress[at] = x->byAddress[at - 1];
    --at;
  }
  x->byAddress[at] = ChunkByAddress{base, number};
  return true;
}

// The ordinal of a node stored in this index's chunks, or -1. Only addresses are compared, so
// any pointer may be asked about.
int32_t OrdinalOf(const LineIndex* x, const ListNode* node) {
  if (node == x->head) return 0;
  uintptr_t a = reinterpret_cast<uintptr_t>(node);
  int32_t lo = 0, hi = x->chunkCount; // first entry with base > a
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (x->byAddress[mid].base <= a)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo == 0) return -1;
  const ChunkByAddress& c = x->byAddress[lo - 1];
  uintptr_t offset = a - c.base;
  if (offset >= sizeof(ListNode) * kChunkNodes || offset % sizeof(ListNode) != 0) return -1;
  int64_t ordinal = (static_cast<int64_t>(c.number) << kChunkShift) +
                    static_cast<int64_t>(offset / sizeof(ListNode));
  return ordinal > 0 && ordinal <= x->count ? static_cast<int32_t>(ordinal) : -1;
}

// Groups whose every slot holds a node (slot 0 stands for the head): their sums can be kept.
int32_t FullGroups(const LineIndex* x) { return (x->count + 1) >> kGroupShift; }

// The columns of ordinals [from, to); notes a negative count.
int64_t ColumnsBetween(const LineIndex* x, int32_t from, int32_t to, bool* negative) {
  int64_t sum = 0;
  for (int32_t i = from; i < to; ++i) {
    const int32_t c = ColumnsOf(Node(x, i));
    if (c < 0) *negative = true;
    sum += c;
  }
  return sum;
}

// Fills the sums of the groups below `upTo` (at most the full groups); every query calls it first.
void Extend(LineIndex* x, int32_t upTo) {
  for (int32_t g = x->validGroups; g < upTo; ++g) {
    bool negative = false;
    const int32_t from = g << kGroupShift;
    x->before[g + 1] = x->before[g] + ColumnsBetween(x, from, from + kGroupLines, &negative);
    if (negative && x->firstNegative == kNoNegative) x->firstNegative = g;
  }
  if (upTo > x->validGroups) x->validGroups = upTo;
}

// The columns of the ordinals below `ordinal`.
int64_t ColumnsBefore(LineIndex* x, int32_t ordinal, bool* negative) {
  const int32_t g = ordinal >> kGroupShift;
  Extend(x, g);
  return x->before[g] + ColumnsBetween(x, g << kGroupShift, ordinal, negative);
}

} // namespace

LineIndex* LineIndexNew(ListNode* head) noexcept {
  auto x = static_cast<LineIndex*>(AllocBlock(sizeof(LineIndex)));
  if (!x) return nullptr;
  if (!AddChunk(x)) {
    LineIndexRelease(x);
    return nullptr;
  }
  x->head = head;
  x->count = 0;
  x->validGroups = 0;
  x->firstNegative = kNoNegative;
  return x;
}

ListNode* LineIndexAppend(LineIndex* x, void* payload) noexcept {
  if (x->count == INT32_MAX - 1) return nullptr;
  int32_t ordinal = x->count + 1;
  if ((ordinal >> kChunkShift) == x->chunkCount && !AddChunk(x)) return nullptr;
  ListNode* node = Slot(x, ordinal);
  node->payload = payload;
  node->next = nullptr;
  Node(x, x->count)->next = node;
  x->count = ordinal;
  return node;
}

ListNode* LineIndexLast(const LineIndex* x) noexcept { return Node(x, x->count); }

int32_t LineIndexCount(const LineIndex* x) noexcept { return x->count; }

ListNode* LineIndexNth(const LineIndex* x, int32_t i) noexcept {
  return i >= 0 && i <= x->count ? Node(x, i) : nullptr;
}

void LineIndexRelease(LineIndex* x) noexcept {
  if (!x) return;
  for (int32_t i = 0; i < x->chunkCount; ++i) FreeBlock(x->chunks[i]);
  FreeLineBlocks(x->blocks);
  FreeBlock(x->chunks);
  FreeBlock(x->byAddress);
  FreeBlock(x->before);
  FreeBlock(x);
}

void LineIndexAdoptBlocks(LineIndex* x, LineBlock* chain) noexcept {
  while (chain) {
    LineBlock* next = chain->next;
    chain->next = x->blocks;
    x->blocks = chain;
    chain = next;
  }
}

const LineBlock* LineIndexBlocks(const LineIndex* x) noexcept { return x ? x->blocks : nullptr; }

LineBlock* LineIndexTakeBlocks(LineIndex* x) noexcept {
  if (!x) return nullptr;
  LineBlock* chain = x->blocks;
  x->blocks = nullptr;
  return chain;
}

bool LineIndexHolds(const LineList* lines, const ListNode* node) noexcept {
  return lines && node && OrdinalOf(lines->index, node) >= 0;
}

int32_t LineIndexOrdinal(const LineList* lines, const ListNode* node) noexcept {
  return lines && node ? OrdinalOf(lines->index, node) : -1;
}

void LineIndexColumnsChanged(LineList* lines, const ListNode* from) noexcept {
  if (!lines || !from) return;
  LineIndex* x = lines->index;
  int32_t ordinal = OrdinalOf(x, from);
  if (ordinal < 0) return;
  const int32_t group = ordinal >> kGroupShift;
  if (group < x->validGroups) x->validGroups = group;
  if (x->firstNegative >= x->validGroups) x->firstNegative = kNoNegative;
}

int LineIndexTotalColumns(LineIndex* x) noexcept {
  bool negative = false;
  return ClampToInt(ColumnsBefore(x, x->count + 1, &negative));
}

int LineIndexFirstColumn(LineIndex* x, const ListNode* line) noexcept {
  if (!line) return 0;
  int32_t ordinal = OrdinalOf(x, line);
  if (ordinal < 0) return 0;
  bool negative = false;
  return ClampToInt(1 + ColumnsBefore(x, ordinal, &negative));
}

// The list walk returns the first node whose running sum reaches n. Sums never fall while no
// count is negative, so a binary search over the groups, then a walk of one group, finds that
// node; a negative count (never stored by the layout, but possible in a hostile record) falls
// back to the walk of the whole list.
ListNode* LineIndexFindByColumn(LineIndex* x, int& n) noexcept {
  const int32_t full = FullGroups(x);
  Extend(x, full);
  bool negative = x->firstNegative != kNoNegative;
  const int64_t total =
      x->before[full] + ColumnsBetween(x, full << kGroupShift, x->count + 1, &negative);
  int32_t from = 0;
  int64_t running = 0;
  if (!negative) {
    if (total < n) return nullptr;
    int32_t lo = 0, hi = full; // the first group whose end reaches n; `full`: the partial one
    while (lo < hi) {
      int32_t mid = lo + (hi - lo) / 2;
      if (x->before[mid + 1] >= n)
        hi = mid;
      else
        lo = mid + 1;
    }
    from = lo << kGroupShift;
    running = x->before[lo];
  }
  for (int32_t i = from; i <= x->count; ++i) {
    const int32_t c = ColumnsOf(Node(x, i));
    if (running + c >= n) {
      n = ClampToInt(running);
      return Node(x, i);
    }
    running += c;
  }
  return nullptr;
}

bool LineIndexCheck(const LineList* lines) noexcept {
  if (!lines) return true;
  LineIndex* x = lines->index;
  if (!x || x->head != lines) return false;
  // The links: slot i is element i, the last slot ends the list.
  const ListNode* node = lines;
  for (int32_t i = 0; i <= x->count; ++i) {
    if (node != Node(x, i)) return false;
    node = node->next;
  }
  if (node) return false;
  // The sums already filled must match the counts in the records now; then fill the rest.
  if (x->validGroups > FullGroups(x) || x->before[0] != 0) return false;
  int32_t firstNegative = kNoNegative;
  int64_t running = 0;
  for (int32_t g = 0; g < x->validGroups; ++g) {
    bool negative = false;
    running += ColumnsBetween(x, g << kGroupShift, (g + 1) << kGroupShift, &negative);
    if (x->before[g + 1] != running) return false;
    if (negative && firstNegative == kNoNegative) firstNegative = g;
  }
  if (firstNegative != x->firstNegative) return false;
  bool negative = false;
  running += ColumnsBetween(x, x->validGroups << kGroupShift, x->count + 1, &negative);
  return ColumnsBefore(x, x->count + 1, &negative) == running;
}
