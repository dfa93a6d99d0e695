// The parameters of a layout and the layout the column walk takes (core/layout/ColumnBreaker.h),
// apart from the walk, so that what only holds a layout does not see the walk.
#pragma once
#include <bitset>
#include <cstdint>

struct LayoutParams {
  int rowsInUnits;      // column height in half-width units (2 x rows per column)
  int tabWidth;         // tab stop distance in half-width units, at least 1
  const char* startSet; // may not begin a column ("ConfListStart"); not owned
  const char* endSet;   // may not end a column ("ConfListEnd"); not owned
  bool notes = false;   // the notes ［＃…］ shape the layout ("AozoraNotes")
  int pageStep = 0;     // columns one page step advances; a page break pads to a multiple of it
  // Pixels of half a text cell and of half a ruby cell. With both, a ruby longer than its base
  // gets the room it needs (see ColumnWalk); with either 0 ruby takes no room.
  int textHalf = 0;
  int rubyHalf = 0;
  // The text cell and the column pitch in pixels, which a figure's columns depend on (0: 16 and
  // 24).
  int cellPixels = 0;
  int pitchPixels = 0;
};

// A kinsoku set as lookup tables, so that the break test costs the same for every character.
// It answers exactly what InKinsokuSet's walk of the string answers: a member starting with a
// lead byte is that byte and the byte after it (whatever it is), any other member is one byte.
struct KinsokuTable {
  std::bitset<256> single;
  std::bitset<65536> pair; // first byte x 256 + second byte
};

// A LayoutParams block made ready for the walk: its sets as tables and the two numbers the walk
// divides or compares by made safe. Every walk, count and paint takes one; nothing is installed.
struct ColumnLayout {
  LayoutParams params; // as given
  KinsokuTable startTable;
  KinsokuTable endTable;
  // The characters a rule of the walk acts on before the column end: the end set's, the tab,
  // 《 and ｜, … ‥ and ―, the terminator, and a lead byte without its trail byte (one byte that
  // takes two units). Every other character takes as many units as it has bytes and can break
  // only at the column end, so the count steps runs of them without the rules.
  KinsokuTable ruledTable;
  int rowsInUnits; // at least 2
  int tabWidth;    // 1 to rowsInUnits
  // The units a ruby of so many bytes takes, where ruby is spaced: read at every annotation.
  static constexpr int kRubyTable = 64;
  int16_t rubyUnits[kRubyTable];
  // Told apart from earlier builds by whoever keeps the layout: counts made under another
  // generation are stale. BuildColumnLayout leaves it alone.
  uint32_t generation;
};
