// The index beside a line list: node storage in ordinal order, the node <-> ordinal mapping and
// lazily filled cumulative column counts per chunk. See LineIndex.h for the design.
#include "document/LineIndex.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "document/LineBatch.h"

namespace {

// 1024 nodes per chunk: ordinal -> slot is a shift and a mask, and a short document wastes
// little (8 KB in the 32-bit program). The columns are summed per chunk, so a line costs its node
// alone; a position inside a chunk is found by adding up at most a chunk's counts.
constexpr int32_t kChunkShift = 10;
constexpr int32_t kChunkNodes = 1 << kChunkShift;
constexpr int32_t kChunkMask = kChunkNodes - 1;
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
  int64_t* before; // before[c]: columns of the ordinals below chunk c; chunkCapacity + 1 entries
  int32_t count;   // elements after the head
  int32_t validChunks;   // before[0..validChunks] hold (before[0] is 0)
  int32_t firstNegative; // smallest chunk below validChunks with a negative count, else kNoNegative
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
    auto before = static_cast<int64_t*>(AllocBlock(sizeof(int64_t) * (capacity + 1)));
    if (!chunks || !byAddress || !before) {
      FreeBlock(chunks);
      FreeBlock(byAddress);
      FreeBlock(before);
      return false;
    }
    if (x->chunkCount) {
      std::memcpy(chunks, x->chunks, sizeof(Chunk*) * x->chunkCount);
      std::memcpy(byAddress, x->byAddress, sizeof(ChunkByAddress) * x->chunkCount);
      std::memcpy(before, x->before, sizeof(int64_t) * (x->chunkCount + 1));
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

// Chunks whose every slot holds a node (slot 0 of chunk 0 stands for the head): their sums can be
// kept.
int32_t FullChunks(const LineIndex* x) { return (x->count + 1) >> kChunkShift; }

// The columns of ordinals [from, to) within one chunk; notes a negative count.
int64_t ColumnsBetween(const LineIndex* x, int32_t from, int32_t to, bool* negative) {
  int64_t sum = 0;
  for (int32_t i = from; i < to; ++i) {
    const int32_t c = ColumnsOf(Node(x, i));
    if (c < 0) *negative = true;
    sum += c;
  }
  return sum;
}

// Fills the sums of the chunks below `upTo` (at most the full chunks); every query calls it first.
void Extend(LineIndex* x, int32_t upTo) {
  for (int32_t c = x->validChunks; c < upTo; ++c) {
    bool negative = false;
    const int32_t from = c << kChunkShift;
    x->before[c + 1] = x->before[c] + ColumnsBetween(x, from, from + kChunkNodes, &negative);
    if (negative && x->firstNegative == kNoNegative) x->firstNegative = c;
  }
  if (upTo > x->validChunks) x->validChunks = upTo;
}

// The columns of the ordinals below `ordinal`.
int64_t ColumnsBefore(LineIndex* x, int32_t ordinal, bool* negative) {
  const int32_t c = ordinal >> kChunkShift;
  Extend(x, c);
  return x->before[c] + ColumnsBetween(x, c << kChunkShift, ordinal, negative);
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
  x->validChunks = 0;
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

bool LineIndexHolds(const LineList* lines, const ListNode* node) noexcept {
  return lines && node && OrdinalOf(lines->index, node) >= 0;
}

void LineIndexColumnsChanged(LineList* lines, const ListNode* from) noexcept {
  if (!lines || !from) return;
  LineIndex* x = lines->index;
  int32_t ordinal = OrdinalOf(x, from);
  if (ordinal < 0) return;
  const int32_t chunk = ordinal >> kChunkShift;
  if (chunk < x->validChunks) x->validChunks = chunk;
  if (x->firstNegative >= x->validChunks) x->firstNegative = kNoNegative;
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
// count is negative, so a binary search over the chunks, then a walk of one chunk, finds that
// node; a negative count (never stored by the layout, but possible in a hostile record) falls
// back to the walk of the whole list.
ListNode* LineIndexFindByColumn(LineIndex* x, int& n) noexcept {
  const int32_t full = FullChunks(x);
  Extend(x, full);
  bool negative = x->firstNegative != kNoNegative;
  const int64_t total =
      x->before[full] + ColumnsBetween(x, full << kChunkShift, x->count + 1, &negative);
  int32_t from = 0;
  int64_t running = 0;
  if (!negative) {
    if (total < n) return nullptr;
    int32_t lo = 0, hi = full; // the first chunk whose end reaches n; `full`: the partial one
    while (lo < hi) {
      int32_t mid = lo + (hi - lo) / 2;
      if (x->before[mid + 1] >= n)
        hi = mid;
      else
        lo = mid + 1;
    }
    from = lo << kChunkShift;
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
  if (x->validChunks > FullChunks(x) || x->before[0] != 0) return false;
  int32_t firstNegative = kNoNegative;
  int64_t running = 0;
  for (int32_t c = 0; c < x->validChunks; ++c) {
    bool negative = false;
    running += ColumnsBetween(x, c << kChunkShift, (c + 1) << kChunkShift, &negative);
    if (x->before[c + 1] != running) return false;
    if (negative && firstNegative == kNoNegative) firstNegative = c;
  }
  if (firstNegative != x->firstNegative) return false;
  bool negative = false;
  running += ColumnsBetween(x, x->validChunks << kChunkShift, x->count + 1, &negative);
  return ColumnsBefore(x, x->count + 1, &negative) == running;
}
