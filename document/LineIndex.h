// The index beside a line list: its nodes in order with cumulative column counts. It keeps
// appending O(1) and the column mapping O(log n) on long documents; the list itself stays the
// authority, and Check() proves the two agree.
#pragma once
#include "document/List.h"

struct LineIndex;

// The index of a line list made by NewLineList, or null for any other list.
LineIndex* FindLineIndex(const ListNode* head) noexcept;

// Column counts of `from` and every line after it changed (RecountAllColumns calls this). Finds
// the line list that owns `from` itself; nothing happens for a node of no indexed list.
void LineIndexColumnsChanged(const ListNode* from) noexcept;

// Verifies the index against a walk of the list; true when they agree. For tests and debug builds.
bool LineIndexCheck(const ListNode* head) noexcept;
