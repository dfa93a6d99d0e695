// Singly linked lists with a head node: the one collection type of the reader (lines,
// bookmarks, search matches). Index 0 is the head, so element 1 is the first line.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/document/Blocks.h"

struct ListNode {
  void* payload;  // null in the head node
  ListNode* next; // null at the end
};

// One loaded line in Shift_JIS, without its terminator. The columns it takes are the view's
// (core/layout/ColumnMap.h), so lines of the same text and block state may share one record.
struct LineRecord {
  char* text;         // never null; an empty line is a one-byte zeroed block
  uint32_t block = 0; // the blocks of notes the line opens in (core/layout/Notes.h packs it), set as the
                      // line is appended, in the loader's order
};

// The line a line list's node holds; null for no node and for the head.
inline const LineRecord* LineRecordOf(const ListNode* node) noexcept {
  return node != nullptr ? static_cast<const LineRecord*>(node->payload) : nullptr;
}


ListNode* NewList() noexcept;

struct LineIndex;

// A line list: the head of a list of LineRecords, with the index that stores its nodes, so that
// appending, NthNode and a node's ordinal on long documents do not walk the list. Walks treat
// it as any list head; its links change only through the LineList operations below (never
// UnlinkNode, InsertAfter or FreeNodes, which the index would not follow), and its nodes live
// until FreeLineList.
struct LineList : ListNode {
  LineIndex* index; // owned; never null in a list made by NewLineList
};
LineList* NewLineList() noexcept; // null when out of memory

ListNode* AppendNode(ListNode* head, void* payload) noexcept;
ListNode* LastNode(ListNode* node) noexcept;
ListNode* NthNode(ListNode* head, int32_t index) noexcept;
int32_t CountElements(const ListNode* head) noexcept;
int32_t IndexOfPayload(const ListNode* head, const void* payload) noexcept;
ListNode* UnlinkNode(ListNode* head, ListNode* node) noexcept;
ListNode* InsertAfter(ListNode* a, ListNode* b) noexcept;
ListNode* FreeNodes(ListNode* head) noexcept;

// The same operations on a line list, answered by its index in O(1).
ListNode* AppendNode(LineList* lines, void* payload) noexcept;
ListNode* LastNode(LineList* lines) noexcept;
ListNode* NthNode(const LineList* lines, int32_t index) noexcept;
int32_t CountElements(const LineList* lines) noexcept;
ListNode* UnlinkNode(LineList* lines, ListNode* node) = delete;
ListNode* FreeNodes(LineList* lines) = delete;
// Frees the records, the nodes and the list; returns null.
LineList* FreeLineList(LineList* lines) noexcept;
// The same, but the blocks its lines were carved from (core/document/LineBatch.h) are not freed:
// they are returned as a chain, for the next load to carve into.
struct LineBlock;
LineBlock* FreeLineListKeepingBlocks(LineList* lines) noexcept;

// Frees a record that never entered a list (a late or refused loader line).
void FreeLineRecord(LineRecord* record) noexcept;
