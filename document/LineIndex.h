// The index beside a line list: its nodes in order with cumulative column counts. It keeps
// appending O(1) and the column mapping O(log n) on long documents; the list itself stays the
// authority, and Check() proves the two agree.
//
// A line list's nodes live in fixed chunks owned by its index, in list order, so a node's
// ordinal follows from its address and a node of any other list is simply not found. The
// cumulative counts are filled lazily up to a "valid up to" mark that a change of column counts
// lowers. An UnlinkNode or InsertAfter that touches the list turns the index off (the list is
// then walked like any other); its nodes still live until the list is freed.
#pragma once
#include "document/List.h"

struct LineIndex;

// The index of a line list made by NewLineList, or null for any other list (and for a line list
// whose index was turned off).
LineIndex* FindLineIndex(const ListNode* head) noexcept;

// Column counts of `from` and every line after it changed (RecountAllColumns calls this). Finds
// the line list that owns `from` itself; nothing happens for a node of no indexed list.
void LineIndexColumnsChanged(const ListNode* from) noexcept;

// Verifies the index against a walk of the list; true when they agree. For tests and debug builds.
// A list without an index has nothing to disagree with and passes.
bool LineIndexCheck(const ListNode* head) noexcept;

// The list operations' side of the index (document/List.cpp).

// A new head node with an empty index beside it; null when out of memory.
ListNode* LineIndexNewList() noexcept;
// The index, active or turned off, whose chunks hold `node`; null for every other node.
LineIndex* LineIndexOwning(const ListNode* node) noexcept;
bool LineIndexActive(const LineIndex* index) noexcept;
ListNode* LineIndexHead(const LineIndex* index) noexcept;
// For an active index: O(1) append, last node, element count and NthNode.
ListNode* LineIndexAppend(LineIndex* index, void* payload) noexcept;
ListNode* LineIndexLast(const LineIndex* index) noexcept;
int32_t LineIndexCount(const LineIndex* index) noexcept;
ListNode* LineIndexNth(const LineIndex* index, int32_t i) noexcept;
// The list's links were changed by an operation the index does not follow: walk from now on.
void LineIndexTurnOff(LineIndex* index) noexcept;
// Frees the index and every node in its chunks (payloads untouched).
void LineIndexRelease(LineIndex* index) noexcept;

// The column mapping of an active index, with the results of the list walks of
// layout/PositionMap (TotalColumns, FirstColumnOfLine, FindLineByColumn).
int LineIndexTotalColumns(LineIndex* index) noexcept;
int LineIndexFirstColumn(LineIndex* index, const ListNode* line) noexcept;
ListNode* LineIndexFindByColumn(LineIndex* index, int& n) noexcept;
