// Breaking a line into columns under the kinsoku and tab rules. Counting, mapping and painting
// all use this one column walk, so counted, mapped and painted columns agree.
#pragma once
#include <cstdint>

#include "core/layout/ColumnLayout.h"
#include "core/layout/Figures.h"
#include "core/layout/Notes.h"

struct LineRecord;

// A column height below 2 units is used as 2 and a tab width below 1 as 1, so that no walk can
// hang or divide by zero, and a tab width above the column height as the height, which breaks
// alike. The sets are read here only: after changing a set's characters, build the layout again.
void BuildColumnLayout(ColumnLayout& layout, const LayoutParams& params) noexcept;
// The figure's columns and drawn size under the layout's cells and column height, as the walk
// counts them and the painter draws them.
FigureBox LayoutFigureBox(const ColumnLayout& layout, const FigureNote& figure) noexcept;
// A null set is an empty set.
bool InKinsokuSet(const char* set, const char* p) noexcept;
bool OpeningRunReachesEnd(const char* set, const char* p, int row, int limit) noexcept;
bool BreaksBefore(const ColumnLayout& layout, const char* p, int row) noexcept;
// w < 1 counts as 1.
int TabAdvance(int tabWidth, int row) noexcept;
int AdvanceRow(const ColumnLayout& layout, const char* p, int row) noexcept;
// `block` is the line's opening block state (LineRecord::block).
int CountColumns(const ColumnLayout& layout, const char* line, uint32_t block = 0) noexcept;
// The columns a page-break line standing at `column` takes with page step `step` (> 0). PageDown
// keeps one column of the page before in sight, the next multiple of the step counted from the
// first column plus one, and the view may show part of one more at its left edge: both are
// padding, so that no column of the new page shows on the page before it, and after PageDown its
// first line stands one column from the right edge, at 2 + k * step.
inline int32_t PageBreakColumns(int64_t column, int step) noexcept {
  const int64_t next = ((column - 1) / step + 1) * step + 2;
  return static_cast<int32_t>(next - column < INT32_MAX ? next - column : INT32_MAX);
}
// The opening block state of a line appended after `previous` (null for the first line).
uint32_t OpeningBlockAfter(const LineRecord* previous) noexcept;

// What an item of the walk is.
enum class WalkItem : uint8_t {
  Text,  // a character, an annotation or a marker
  Note,  // a note: markup that takes no room
  Gaiji, // ※ and its note: one cell
  Tcy,   // the characters of a 縦中横, side by side in one cell
  Picture, // a picture's note whose picture is small: one cell, drawn as a character
  Figure,  // one column of a figure's (ColumnWalk::part), its note the picture's
};

// The column walk, one item at a time. An item is a character, an annotation (standing at its
// closing 》, or at the terminator when it has none) or a marker ｜; the last two take no room.
// With notes read, a note is an item that takes no room, a gaiji, a 縦中横 and the ／″ of a voiced
// repeat mark ／″＼ one item of a cell; a picture's note (Figures.h) is one cell when the picture
// is small, else one whole-column item for each column of its figure, begun in a column of its
// own, and the text after it begins the next column.
//   ColumnWalk w; LineNotes notes; StartLineWalk(w, layout, text, block, notes);
//   while (StepColumnWalk(w)) { w.broke, w.item, w.placed, w.row ... }
// A ruby longer than its base, where the layout spaces ruby (JLREQ 3.3): it may overhang the
// character before and after its base by half a cell each where that is kana or punctuation in
// the same column whose ruby side is free; beyond that the base takes the units its ruby needs,
// spread before, between and after its characters 1:2:1. The spaced base is kept whole as a
// base is. The stored line is not changed: only rows move.
// Beyond the kinsoku test of BreaksBefore the walk keeps things whole that fit in a column: a
// ruby base (the column breaks before its first character when the base would cross the column
// end), a pair of ……, ‥‥ or ―― and, with notes on, the repeat mark ／＼ (likewise before its
// first character). An opening bracket goes with what follows it where that moves whole, a
// hidden note belongs to no kinsoku set, and no break at markup leaves a column empty.
struct ColumnWalk {
  const ColumnLayout* layout;
  const char* next; // where the following step starts
  const char* item; // the item of the last step
  const char* ruby; // its ruby text when the item is an annotation, else null
  int row;          // row position after the item
  bool broke;       // a new column began before the item (row restarted at the column's top)
  bool placed;      // the item took room
  int at;           // row where the item begins
  // An annotation's, where the layout spaces ruby: the row where its base begins in this column
  // (the spacing before it included; the annotation's row is where it ends), or -1 where the base
  // began in an earlier column; and the rows its ruby may take, the base's with what it may
  // overhang. -2 in baseAt where ruby is not spaced.
  int baseAt;
  int rubyFrom;
  int rubyTo;
  int baseSpan; // the units of its base with their spacing; 0 where not known
  // With notes only; the plain walk leaves them as StartColumnWalk set them.
  WalkItem kind;          // what the item is
  bool bold;              // the item belongs to a heading
  const Note* note;       // the item's note (a note or a gaiji), else null
  const LineNotes* notes; // null: the plain walk
  const char* line;       // the line's first byte, which the notes' offsets count from
  int32_t nextNote;       // the first note not yet reached
  int top;                // row where the line's following columns begin (字下げ)
  int footRow;            // >= 0: the next placed item begins a new column at this row
  int foot;               // the column end: the height, or above it where a raise holds
  bool footColumns;       // the raised rest runs over several columns, each ending at foot
  bool measuring;         // measuring the rest of the line: no breaks
  const char* restEmpty;  // from here on nothing of the line takes room (a measure found), or null
  bool raw;               // the line is drawn as written (the legend): no ruby, no repeat mark
  uint8_t lineFlags;      // what the line's notes hold (heading, 縦中横, heading block, figure)
  int part;               // of a Figure item: which of its columns, 0 the rightmost
  int partsLeft;          // a figure's columns still to come
  // Look-ahead of the rules above, private to the walk.
  const char* opener;    // the next "\x81\x73" at or after next (maybe not a whole 《), or null
  const char* baseStart; // where that opener's base begins; null until it is needed
  unsigned pairCode;     // the last placed character when it is … ‥ or ―, else 0
  int pairRun;           // how many of it were placed in a row
  // Ruby spacing, where the layout spaces ruby: the opener's base and ruby, read when the opener
  // is found, and the base being spaced.
  int baseUnits;           // units of the opener's base; -1 where it has none the walk reaches
  int baseCells;           // its characters, where its ruby is longer
  int rubyNeed;            // units the opener's ruby takes
  const char* rubyClose;   // its closing 》 (or the terminator) where read, else null
  bool spaceBase;          // its ruby is longer than its base
  const char* columnStart; // the first item of the current column
  const char* spacedEnd;   // the opener of the base being spaced, else null
  int padTotal;            // units spread over that base
  int padCells;            // its characters
  int padCell;             // the characters placed so far
  int padGiven;            // the units spread so far
  int spanFrom;            // row where it begins
  int spanBefore;          // units its ruby may overhang before it and after it
  int spanAfter;
  int rubyEnd; // the row up to which the column's ruby side is taken; -1 none
  bool counting; // only the columns are wanted: annotations need not know their bases
  int8_t markers; // whether the line's bytes hold a ｜ (for MarkedRubyBase): -1 not yet looked
  // Left ruby (の左に「Y」のルビ and its range form), with notes on where ruby is spaced. Its ruby
  // stands in the strip between its column and the next, where the next column's right ruby
  // stands too: a longer one spaces its target as a right ruby spaces its base (no overhang),
  // and the next column's ruby bases begin below the rows the column's left rubies take.
  const Note* leftNote;      // the next left ruby whose target the walk has not begun, or null
  const char* leftTarget;    // its target's first byte
  const char* leftTargetEnd; // while the walk is in a left ruby's target: its end, else null
  const Note* leftOf;        // the note of that target
  const char* leftBegun;     // the target's first placed item
  int leftStart;             // row where that target begins, its spacing included; -1: earlier column
  bool leftSpaced;           // the spacing under way ends at the target's end, not at a 《
  // Of the step that passed a left ruby's target end (before the step's item, and before a
  // column the item begins): its note, and the rows its ruby takes in the target's column
  // (leftTo <= leftFrom: none known, as for a target begun in an earlier column).
  const Note* leftEnded;
  int leftFrom;
  int leftTo;
  int sideFrom;              // the rows the current column's left rubies take (sideTo <= sideFrom:
  int sideTo;                // none)
  int clearFrom;             // the rows the previous column's left rubies take, which this
  int clearTo;               // column's right ruby keeps clear of
};

void StartColumnWalk(ColumnWalk& w, const ColumnLayout& layout, const char* line) noexcept;
// Starts the walk of a stored line with its opening block state. With notes on, and the line
// holding notes or a voiced repeat mark or opening inside a block, its notes are read into
// `notes`, which must outlive the walk; otherwise this is StartColumnWalk.
void StartLineWalk(ColumnWalk& w, const ColumnLayout& layout, const char* line, uint32_t block,
                   LineNotes& notes) noexcept;
// Walks one item; false at the end of the line.
bool StepColumnWalk(ColumnWalk& w) noexcept;
// Once the walk has ended: the empty columns the line takes after its last, which are counted
// with it. A left ruby in a line's last column takes the strip the next line's first right ruby
// would take, so such a line ends with one empty column.
inline int TrailingColumns(const ColumnWalk& w) noexcept { return w.sideTo > w.sideFrom ? 1 : 0; }
