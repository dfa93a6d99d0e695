// Singly linked lists with a head node. Plain lists (bookmarks, matches) are walked; a line
// list answers appends, counts and NthNode from its index.
#include "core/document/List.h"

#include <cstdlib>

#include "core/document/LineBatch.h"
#include "core/document/LineIndex.h"

// Builds and tears down the lists. Plain lists allocate each node on its own, and their functions
// reach it by walking from the head; the LineList overloads hand the same work to the index, which
// owns the nodes. The pointer's static type picks the overload, so a line list must be passed as
// LineList* to keep its index in step. New blocks are zeroed, which is what makes a fresh node end
// its list.
void* AllocBlock(size_t bytes) noexcept { return std::calloc(1, bytes ? bytes : 1); }

void FreeBlock(void* block) noexcept { std::free(block); }

ListNode* NewList() noexcept { return static_cast<ListNode*>(AllocBlock(sizeof(ListNode))); }

LineList* NewLineList() noexcept {
  auto lines = static_cast<LineList*>(AllocBlock(sizeof(LineList)));
  if (!lines) return nullptr;
  lines->index = LineIndexNew(lines);
  if (!lines->index) {
    FreeBlock(lines);
    return nullptr;
  }
  return lines;
}

ListNode* LastNode(ListNode* node) noexcept {
  if (!node) return nullptr;
  while (node->next) node = node->next;
  return node;
}

ListNode* AppendNode(ListNode* head, void* payload) noexcept {
  if (!head) return nullptr;
  ListNode* last = LastNode(head);
  auto node = static_cast<ListNode*>(AllocBlock(sizeof(ListNode)));
  if (!node) return nullptr;
  node->payload = payload;
  last->next = node;
  return node;
}

// Counts from the head as 0 and gives null past the end: with two elements, index 2 is the last
// node and index 3 steps onto its null next.
ListNode* NthNode(ListNode* head, int32_t index) noexcept {
  if (!head || index < 0) return nullptr;
  ListNode* node = head;
  for (int32_t i = 0; node && i < index; ++i) node = node->next;
  return node;
}

int32_t CountElements(const ListNode* head) noexcept {
  if (!head) return 0;
  int32_t n = 0;
  for (const ListNode* node = head->next; node; node = node->next) ++n;
  return n;
}

// Numbers nodes as NthNode does, head included, so a null payload matches the head at 0. With
// duplicates the first wins.
int32_t IndexOfPayload(const ListNode* head, const void* payload) noexcept {
  int32_t i = 0;
  for (const ListNode* node = head; node; node = node->next, ++i)
    if (node->payload == payload) return i;
  return -1;
}

// The search compares only successors, so the head itself is never unlinked. The node is not freed
// and keeps its old next.
ListNode* UnlinkNode(ListNode* head, ListNode* node) noexcept {
  if (!head || !node) return nullptr;
  for (ListNode* prev = head; prev->next; prev = prev->next) {
    if (prev->next == node) {
      prev->next = node->next;
      return node;
    }
  }
  return nullptr;
}

// Returns what followed b, since relinking b overwrites that pointer and the caller would lose the
// rest of b's chain.
ListNode* InsertAfter(ListNode* a, ListNode* b) noexcept {
  if (!a || !b) return nullptr;
  ListNode* former = b->next;
  b->next = a->next;
  a->next = b;
  return former;
}

// Frees the head too, but no payloads.
ListNode* FreeNodes(ListNode* head) noexcept {
  ListNode* node = head;
  while (node) {
    ListNode* next = node->next;
    FreeBlock(node);
    node = next;
  }
  return nullptr;
}

ListNode* AppendNode(LineList* lines, void* payload) noexcept {
  return lines ? LineIndexAppend(lines->index, payload) : nullptr;
}

ListNode* LastNode(LineList* lines) noexcept {
  return lines ? LineIndexLast(lines->index) : nullptr;
}

ListNode* NthNode(const LineList* lines, int32_t index) noexcept {
  return lines ? LineIndexNth(lines->index, index) : nullptr;
}

int32_t CountElements(const LineList* lines) noexcept {
  return lines ? LineIndexCount(lines->index) : 0;
}

void FreeLineRecord(LineRecord* record) noexcept {
  if (!record) return;
  FreeBlock(record->text);
  FreeBlock(record);
}

LineList* FreeLineList(LineList* lines) noexcept {
  FreeLineBlocks(FreeLineListKeepingBlocks(lines));
  return nullptr;
}

LineBlock* FreeLineListKeepingBlocks(LineList* lines) noexcept {
  if (!lines) return nullptr;
  // Records carved out of the list's blocks go with the blocks; any other is freed on its own.
  const LineBlock* blocks = LineIndexBlocks(lines->index);
  const LineBlock* hint = nullptr;
  for (ListNode* node = lines->next; node; node = node->next) {
    const LineBlock* holder = blocks ? BlockHolding(blocks, node->payload, hint) : nullptr;
    if (holder)
      hint = holder;
    else
      FreeLineRecord(static_cast<LineRecord*>(node->payload));
    node->payload = nullptr;
  }
  // The chain must be taken before the release, which would free any blocks the index still holds.
  LineBlock* chain = LineIndexTakeBlocks(lines->index);
  LineIndexRelease(lines->index);
  FreeBlock(lines);
  return chain;
}
