// Locating many places of one line in its columns with one walk (core/layout/PositionMap.h
// locates one).
#pragma once
#include "core/layout/ColumnBreaker.h"
#include "core/layout/TextPosition.h"

struct ListNode;
struct LineList;

struct ColumnMap;

// LocateInColumns for many places of one line in ascending address order: each call walks on
// from where the previous one stopped, so locating k places costs one walk of the line. The walk
// reads the locator's own notes: a copied locator must be started again.
struct ColumnLocator {
  const ListNode* line; // null until started
  LineNotes notes;
  ColumnWalk walk;
  ColumnRow at;
  bool stepped; // the walk has an item
  bool ended;   // the walk has passed the line's last item
};
void StartColumnLocator(ColumnLocator& locator, const ColumnLayout& layout, const LineList* lines,
                        const ColumnMap* map, const ListNode* line) noexcept;
// The place of p; p must not lie before the previous call's place.
ColumnRow LocateNext(ColumnLocator& locator, const char* p) noexcept;
