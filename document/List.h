// Singly linked lists with a head node: the one collection type of the reader (lines,
// bookmarks, search matches). Index 0 is the head, so element 1 is the first line.
#pragma once
#include <cstddef>
#include <cstdint>

struct ListNode {
  void* payload;  // null in the head node
  ListNode* next; // null at the end
};

// One loaded line in Shift_JIS, without its terminator.
struct LineRecord {
  char* text;      // never null; an empty line is a one-byte zeroed block
  int32_t columns; // columns under the current layout, at least 1 once counted; in a line list
                   // change it through RecountAllColumns (or tell LineIndexColumnsChanged)
};

// The line a line list's node holds; null for no node and for the head.
inline const LineRecord* LineRecordOf(const ListNode* node) noexcept {
  return node != nullptr ? static_cast<const LineRecord*>(node->payload) : nullptr;
}

// The heap that list nodes and every payload crossing modules or threads come from.
void* AllocBlock(size_t bytes) noexcept; // zero-filled; null when out of memory
void FreeBlock(void* block) noexcept;

ListNode* NewList() noexcept;
// A line list: a head like NewList's with an index beside it, so that appending, NthNode and
// the column mapping of long documents do not walk the list. Freed by FreeLineList/FreeNodes.
// Its nodes are stored by the index and live until the list is freed: never FreeBlock one.
ListNode* NewLineList() noexcept;

ListNode* AppendNode(ListNode* head, void* payload) noexcept;
ListNode* LastNode(ListNode* node) noexcept;
ListNode* NthNode(ListNode* head, int32_t index) noexcept;
int32_t CountElements(const ListNode* head) noexcept;
int32_t IndexOfPayload(const ListNode* head, const void* payload) noexcept;
ListNode* UnlinkNode(ListNode* head, ListNode* node) noexcept;
ListNode* InsertAfter(ListNode* a, ListNode* b) noexcept;
ListNode* FreeNodes(ListNode* head) noexcept;
ListNode* FreeLineList(ListNode* head) noexcept;

// Frees a record that never entered a list (a late or refused loader line).
void FreeLineRecord(LineRecord* record) noexcept;
