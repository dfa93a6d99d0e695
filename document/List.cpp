// Singly linked lists with a head node. Plain lists (bookmarks, matches) are walked; a line
// list made by NewLineList answers appends, counts and NthNode from its index.
#include "document/List.h"

#include <cstdlib>

#include "document/LineIndex.h"

// The zero fill is relied on: a fresh node starts with a null payload and a null link. A request
// for 0 bytes becomes 1, so null means only that memory ran out.
void* AllocBlock(size_t bytes) noexcept { return std::calloc(1, bytes ? bytes : 1); }

void FreeBlock(void* block) noexcept { std::free(block); }

ListNode* NewList() noexcept { return static_cast<ListNode*>(AllocBlock(sizeof(ListNode))); }

ListNode* NewLineList() noexcept { return LineIndexNewList(); }

namespace {

ListNode* WalkToLast(ListNode* node) {
  while (node->next) node = node->next;
  return node;
}

// A plain operation is about to change node->next: an index holding that node stops trusting
// its links.
void LinksChangeAt(const ListNode* node) {
  if (LineIndex* owner = LineIndexOwning(node)) LineIndexTurnOff(owner);
}

} // namespace

ListNode* LastNode(ListNode* node) noexcept {
  if (!node) return nullptr;
  if (LineIndex* x = FindLineIndex(node)) return LineIndexLast(x);
  LineIndex* owner = LineIndexOwning(node);
  if (LineIndexActive(owner)) return LineIndexLast(owner);
  return WalkToLast(node);
}

ListNode* AppendNode(ListNode* head, void* payload) noexcept {
  if (!head) return nullptr;
  if (LineIndex* x = FindLineIndex(head)) return LineIndexAppend(x, payload);
  ListNode* last = LastNode(head);
  LineIndex* owner = LineIndexOwning(last);
  if (LineIndexActive(owner)) return LineIndexAppend(owner, payload);
  auto node = static_cast<ListNode*>(AllocBlock(sizeof(ListNode)));
  if (!node) return nullptr;
  node->payload = payload;
  LinksChangeAt(last);
  last->next = node;
  return node;
}

ListNode* NthNode(ListNode* head, int32_t index) noexcept {
  if (!head || index < 0) return nullptr;
  if (LineIndex* x = FindLineIndex(head)) return LineIndexNth(x, index);
  ListNode* node = head;
  for (int32_t i = 0; node && i < index; ++i) node = node->next;
  return node;
}

int32_t CountElements(const ListNode* head) noexcept {
  if (!head) return 0;
  if (LineIndex* x = FindLineIndex(head)) return LineIndexCount(x);
  int32_t n = 0;
  for (const ListNode* node = head->next; node; node = node->next) ++n;
  return n;
}

// The head counts as position 0, so looking for null in a list from NewList gives 0, not -1.
int32_t IndexOfPayload(const ListNode* head, const void* payload) noexcept {
  int32_t i = 0;
  for (const ListNode* node = head; node; node = node->next, ++i)
    if (node->payload == payload) return i;
  return -1;
}

ListNode* UnlinkNode(ListNode* head, ListNode* node) noexcept {
  if (!head || !node) return nullptr;
  for (ListNode* prev = head; prev->next; prev = prev->next) {
    if (prev->next == node) {
      LinksChangeAt(head);
      LinksChangeAt(prev);
      prev->next = node->next;
      return node;
    }
  }
  return nullptr;
}

ListNode* InsertAfter(ListNode* a, ListNode* b) noexcept {
  if (!a || !b) return nullptr;
  LinksChangeAt(a);
  LinksChangeAt(b);
  ListNode* former = b->next;
  b->next = a->next;
  a->next = b;
  return former;
}

ListNode* FreeNodes(ListNode* head) noexcept {
  LineIndex* own = LineIndexOwning(head);
  bool ownsHead = own && LineIndexHead(own) == head;
  // An active index holds every node in its chunks; otherwise nodes appended or inserted from
  // outside are freed one by one, and nodes in any index's chunks go with that index.
  if (!(ownsHead && LineIndexActive(own))) {
    ListNode* node = head;
    while (node) {
      ListNode* next = node->next;
      if (!LineIndexOwning(node)) FreeBlock(node);
      node = next;
    }
  }
  if (ownsHead) LineIndexRelease(own);
  return nullptr;
}

void FreeLineRecord(LineRecord* record) noexcept {
  if (!record) return;
  FreeBlock(record->text);
  FreeBlock(record);
}

ListNode* FreeLineList(ListNode* head) noexcept {
  for (ListNode* node = head; node; node = node->next) {
    if (node->payload) {
      FreeLineRecord(static_cast<LineRecord*>(node->payload));
      node->payload = nullptr;
    }
  }
  return FreeNodes(head);
}
