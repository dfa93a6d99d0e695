// Mapping between global column numbers and places in the text. Column numbers are 1-based,
// column indices 0-based; rows count half-width units from the column top.
#pragma once
#include "document/List.h"

struct TextPosition {
  int column;            // 1-based first column of the line (see OrderSelection)
  ListNode* line;        // null: no position
  const char* character; // null: no character
};

struct ColumnRow {
  int column;
  int row;
};

int TotalColumns(const ListNode* head) noexcept;
int FirstColumnOfLine(const ListNode* head, const ListNode* line) noexcept;
ListNode* FindLineByColumn(ListNode* head, int& n) noexcept;
ColumnRow LocateInColumns(const ListNode* head, const ListNode* line, const char* p) noexcept;
ListNode* FindPosition(ListNode* head, int columnIndex, int row, const char*& p) noexcept;
const char* FindCharInLine(const char* text, int k, int row) noexcept;
