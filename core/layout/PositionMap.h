// Mapping between global column numbers and places in the text. Column numbers are 1-based,
// column indices 0-based; rows count half-width units from the column top.
#pragma once
#include <cstdint>

#include "core/document/List.h"
#include "core/layout/ColumnLayout.h"
#include "core/layout/TextPosition.h"

// True when the end precedes the anchor; sets both column fields to their lines' first columns.
bool OrderSelection(const LineList* lines, Selection& selection) noexcept;

int TotalColumns(const LineList* lines) noexcept;
// Lines from `from` on counted one by one, as the loader counts them: with notes on, each
// page-break line among them takes the padding RecountAllColumns gives it from where it stands.
// The other counts are kept; the index is told.
void PadPageBreaks(const ColumnLayout& layout, LineList* lines, ListNode* from) noexcept;
int FirstColumnOfLine(const LineList* lines, const ListNode* line) noexcept;
ListNode* FindLineByColumn(const LineList* lines, int& n) noexcept;
ColumnRow LocateInColumns(const ColumnLayout& layout, const LineList* lines, const ListNode* line,
                          const char* p) noexcept;
ListNode* FindPosition(const ColumnLayout& layout, const LineList* lines, int columnIndex, int row,
                       const char*& p) noexcept;
// `block` is the line's opening block state.
const char* FindCharInLine(const ColumnLayout& layout, const char* text, int k, int row,
                           uint32_t block = 0) noexcept;
