// The index beside a line list: its nodes in order with cumulative column counts. It keeps
// appending O(1) and the column mapping O(log n) on long documents (plus a walk of at most one
// group of 32 lines); the list itself stays the authority, and Check() proves the two agree.
//
// The line list owns its index (LineList::index). The nodes after the head live in fixed chunks
// owned by the index, in list order, so a node's ordinal follows from its address and a node of
// any other list is simply not found. The cumulative counts, one per group of 32 lines so that a
// line costs a quarter of a byte beside its node, are filled lazily up to a mark that a change of
// column counts lowers.
#pragma once
#include "core/document/List.h"

struct LineBlock;

// Column counts of `from` and every line after it in `lines` changed (RecountAllColumns calls
// this); nothing happens for a node of another list.
void LineIndexColumnsChanged(LineList* lines, const ListNode* from) noexcept;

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

// The column mapping, with the results of walks of the list (core/layout/PositionMap's TotalColumns,
// FirstColumnOfLine, FindLineByColumn).
int LineIndexTotalColumns(LineIndex* index) noexcept;
int LineIndexFirstColumn(LineIndex* index, const ListNode* line) noexcept;
ListNode* LineIndexFindByColumn(LineIndex* index, int& n) noexcept;
