// The index beside a line list: node storage in ordinal order, the node <-> ordinal mapping and
// the node's address. See LineIndex.h for the design.
#include "core/document/LineIndex.h"

#include <cstdint>
#include <cstring>

#include "core/document/LineBatch.h"

namespace {

// 1024 nodes per chunk: ordinal -> slot is a shift and a mask, and a short document wastes
// little (8 KB in the 32-bit program).
constexpr int32_t kChunkShift = 10;
constexpr int32_t kChunkNodes = 1 << kChunkShift;
constexpr int32_t kChunkMask = kChunkNodes - 1;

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
  int32_t count;             // elements after the head
  LineBlock* blocks;         // carved lines' storage, freed with the list
};

namespace {

ListNode* Slot(const LineIndex* x, int32_t ordinal) {
  return &x->chunks[ordinal >> kChunkShift]->nodes[ordinal & kChunkMask];
}

ListNode* Node(const LineIndex* x, int32_t ordinal) {
  return ordinal == 0 ? x->head : Slot(x, ordinal);
}

bool AddChunk(LineIndex* x) {
  if (x->chunkCount == x->chunkCapacity) {
    int32_t capacity = x->chunkCapacity ? x->chunkCapacity * 2 : 8;
    auto chunks = static_cast<Chunk**>(AllocBlock(sizeof(Chunk*) * capacity));
    auto byAddress = static_cast<ChunkByAddress*>(AllocBlock(sizeof(ChunkByAddress) * capacity));
    if (!chunks || !byAddress) {
      FreeBlock(chunks);
      FreeBlock(byAddress);
      return false;
    }
    if (x->chunkCount) {
      std::memcpy(chunks, x->chunks, sizeof(Chunk*) * x->chunkCount);
      std::memcpy(byAddress, x->byAddress, sizeof(ChunkByAddress) * x->chunkCount);
    }
    FreeBlock(x->chunks);
    FreeBlock(x->byAddress);
    x->chunks = chunks;
    x->byAddress = byAddress;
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
  return node == nullptr;
}
