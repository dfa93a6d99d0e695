// Mapping between global column numbers and places in the text. Column numbers are 1-based,
// column indices 0-based; rows count half-width units from the column top.
#pragma once
#include "core/document/List.h"
#include "core/layout/ColumnBreaker.h"

struct TextPosition {
  int column;            // 1-based first column of the line (see OrderSelection)
  ListNode* line;        // null: no position
  const char* character; // null: no character
};

struct Selection {
  TextPosition anchor; // where the drag began
  TextPosition end;    // where the drag is now; may precede the anchor
};

// True when the end precedes the anchor; sets both column fields to their lines' first columns.
bool OrderSelection(const LineList* lines, Selection& selection) noexcept;

struct ColumnRow {
  int column;
  int row;
};

int TotalColumns(const LineList* lines) noexcept;
// Lines from `from` on counted one by one, as the loader counts them: with notes on, each
// page-break line among them takes the padding RecountAllColumns gives it from where it stands.
// The other counts are kept; the index is told.
void PadPageBreaks(const ColumnLayout& layout, LineList* lines, ListNode* from) noexcept;
int FirstColumnOfLine(const LineList* lines, const ListNode* line) noexcept;
ListNode* FindLineByColumn(const LineList* lines, int& n) noexcept;
ColumnRow LocateInColumns(const ColumnLayout& layout, const LineList* lines, const ListNode* line,
                          const char* p) noexcept;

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
                        const ListNode* line) noexcept;
// The place of p; p must not lie before the previous call's place.
ColumnRow LocateNext(ColumnLocator& locator, const char* p) noexcept;
ListNode* FindPosition(const ColumnLayout& layout, const LineList* lines, int columnIndex, int row,
                       const char*& p) noexcept;
// `block` is the line's opening block state.
const char* FindCharInLine(const ColumnLayout& layout, const char* text, int k, int row,
                           uint32_t block = 0) noexcept;
