// Mapping between global column numbers and places in the text, through the view's column map
// (core/layout/ColumnMap.h). Column numbers are 1-based, column indices 0-based; rows count
// half-width units from the column top.
#pragma once
#include <cstdint>

#include "core/layout/TextPosition.h"

struct ColumnLayout;
struct ColumnMap;
struct LineList;
struct ListNode;

ColumnRow LocateInColumns(const ColumnLayout& layout, const LineList* lines, const ColumnMap* map,
                          const ListNode* line, const char* p) noexcept;
ListNode* FindPosition(const ColumnLayout& layout, const LineList* lines, const ColumnMap* map,
                       int columnIndex, int row, const char*& p) noexcept;
// `block` is the line's opening block state.
const char* FindCharInLine(const ColumnLayout& layout, const char* text, int k, int row,
                           uint32_t block = 0) noexcept;
