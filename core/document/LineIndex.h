// The index beside a line list: its nodes in order. It keeps appending, NthNode and a node's
// ordinal O(1) or O(log chunks) on long documents; the list itself stays the authority, and
// Check() proves the two agree. (The columns the lines take are the view's: core/layout/ColumnMap.)
//
// The line list owns its index (LineList::index). The nodes after the head live in fixed chunks
// owned by the index, in list order, so a node's ordinal follows from its address and a node of
// any other list is simply not found.
#pragma once
#include "core/document/List.h"

struct LineBlock;

// Whether `node` is the head or a node of `lines`.
bool LineIndexHolds(const LineList* lines, const ListNode* node) noexcept;
// The index of `node` in `lines` (0 for the head, 1 for the first line), or -1 for a node of no
// line of it. Lines may share a record, so a record names no line; its node does.
int32_t LineIndexOrdinal(const LineList* lines, const ListNode* node) noexcept;

// Verifies the index against a walk of the list; true when they agree. For tests and debug builds.
// No list has nothing to disagree with and passes.
bool LineIndexCheck(const LineList* lines) noexcept;

// The list operations' side of the index (core/document/List.cpp).

// An empty index for the line list whose head is `head`; null when out of memory.
LineIndex* LineIndexNew(ListNode* head) noexcept;
// O(1) append, last node, element count and NthNode.
ListNode* LineIndexAppend(LineIndex* index, void* payload) noexcept;
ListNode* LineIndexLast(const LineIndex* index) noexcept;
int32_t LineIndexCount(const LineIndex* index) noexcept;
ListNode* LineIndexNth(const LineIndex* index, int32_t i) noexcept;
// Frees the index, every node in its chunks and the blocks it adopted (other payloads and the
// head untouched).
void LineIndexRelease(LineIndex* index) noexcept;
// The line list takes a chain of blocks that its lines' texts and records were carved from
// (core/document/LineBatch.h); they are freed with it. The chain adopted so far, newest first.
void LineIndexAdoptBlocks(LineIndex* index, LineBlock* chain) noexcept;
const LineBlock* LineIndexBlocks(const LineIndex* index) noexcept;
// The chain adopted so far, which the index no longer frees.
LineBlock* LineIndexTakeBlocks(LineIndex* index) noexcept;
