// The view's column map: how many columns each line of a line list takes under the view's
// layout, the running sums that map a global column number to its line and back, and the layout
// generation the counts were made under. The document's line records keep the text and its
// block state; what depends on the layout lives here, so two lines may share one record however
// they are laid out.
//
// Lines are numbered as the line list's index numbers them: 1 is the first line, 0 the list's
// head, which takes no column. The counts lie in fixed chunks (no allocation per line), so a line
// is found by its number and a batch appends at the end; the sums, one per group of 32 lines,
// are filled lazily up to a mark that a change of counts lowers.
#pragma once
#include <cstdint>

struct ColumnLayout;
struct ColumnMap;
struct LineList;
struct ListNode;
struct Selection;

ColumnMap* NewColumnMap() noexcept; // null when out of memory
void FreeColumnMap(ColumnMap* map) noexcept;

// The lines the map holds counts for, and the layout generation they were counted under.
int32_t ColumnMapLines(const ColumnMap* map) noexcept;
uint32_t ColumnMapGeneration(const ColumnMap* map) noexcept;
void SetColumnMapGeneration(ColumnMap* map, uint32_t generation) noexcept;

// Appends the counts of `count` lines after the last; false, with nothing appended, when memory
// runs out. A count below 0 is kept as 0.
bool AppendColumns(ColumnMap* map, const int32_t* columns, int32_t count) noexcept;
// Makes the map hold exactly `lines` lines: the ones beyond go, new ones count 0 columns. False,
// with the map unchanged, when memory runs out.
bool ResizeColumnMap(ColumnMap* map, int32_t lines) noexcept;

// The columns of line `line` (0 for the head and for a number the map does not hold).
int32_t LineColumns(const ColumnMap* map, int32_t line) noexcept;
// Sets one line's count and lowers the sums' mark.
void SetLineColumns(ColumnMap* map, int32_t line, int32_t columns) noexcept;
// The counts of the lines from `line` on, up to the end of its chunk: `*room` of them may be
// written in place, by several threads at once for different lines, while nobody asks the map a
// sum; then ColumnsChangedFrom. Null (and *room 0) for a number the map does not hold.
int32_t* ColumnsInPlace(ColumnMap* map, int32_t line, int32_t* room) noexcept;
// Counts of `line` and every line after it were written in place.
void ColumnsChangedFrom(ColumnMap* map, int32_t line) noexcept;

// The sums, clamped to int: all columns; the 1-based number of the first column of `line` (1
// for the head); the first line whose running sum reaches n, with n set to the columns before it
// (the head for n <= 0), or -1 when the map holds fewer than n columns.
int TotalColumns(const ColumnMap* map) noexcept;
int ColumnMapFirstColumn(const ColumnMap* map, int32_t line) noexcept;
int32_t ColumnMapFindLine(const ColumnMap* map, int& n) noexcept;

// Verifies the sums already filled against the counts; true when they agree. For tests.
bool ColumnMapCheck(const ColumnMap* map) noexcept;

// The same mapping by the nodes of a line list whose counts the map holds: 0 (and null) for a
// node of no line of it and without a map.
int32_t ColumnsOfLine(const LineList* lines, const ColumnMap* map, const ListNode* line) noexcept;
int FirstColumnOfLine(const LineList* lines, const ColumnMap* map, const ListNode* line) noexcept;
ListNode* FindLineByColumn(const LineList* lines, const ColumnMap* map, int& n) noexcept;
// True when the end precedes the anchor; sets both column fields to their lines' first columns.
bool OrderSelection(const LineList* lines, const ColumnMap* map, Selection& selection) noexcept;

// Counts `from` and every line after it in `lines` into the map, which is made to hold as many
// lines as the list, and tags it with the layout's generation; nothing for a `from` that is no
// node of `lines`, and false when memory for the map ran out. With notes on, a page-break line
// takes the empty columns up to the next multiple of the page step, counted from the list's first
// column.
bool RecountAllColumns(const ColumnLayout& layout, const LineList* lines, ColumnMap* map,
                       const ListNode* from) noexcept;
// The lines from `from` on were counted one by one, as the loader counts them: with notes on,
// each page-break line among them takes the padding RecountAllColumns gives it from where it
// stands. The other counts are kept.
void PadPageBreaks(const ColumnLayout& layout, const LineList* lines, ColumnMap* map,
                   const ListNode* from) noexcept;
