// libFuzzer target: the column walk on arbitrary bytes under arbitrary layout parameters (taken
// from the first bytes). Each step must say what the painter draws from (the item, the break, the
// row reached, the ruby text), and counting, locating and finding must agree: CountColumns equals
// the number of distinct columns that LocateInColumns and FindCharInLine see, and every character
// that takes room maps back to itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/layout/ColumnMap.h"
#include "core/document/LineIndex.h"
#include "core/document/List.h"
#include "core/layout/ColumnBreaker.h"
#include "core/layout/PositionMap.h"
#include "core/layout/Ruby.h"
#include "core/text/SjisChar.h"
#include "tests/unit/LayoutFixture.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

char* Copy(const uint8_t* data, size_t size) {
  size_t n = strnlen(reinterpret_cast<const char*>(data), size);
  auto s = static_cast<char*>(AllocBlock(n + 1));
  std::memcpy(s, data, n);
  return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  // Parameters: height and tab width (values below the minimums included), then the sets:
  // the defaults, or sets cut from the input.
  int rows = static_cast<int>(data[0] % 48) - 2;
  int tab = static_cast<int>(data[1] % 10) - 1;
  unsigned startLength = data[2] % 16, endLength = data[3] % 8;
  bool ownSets = data[2] & 0x80;
  data += 4;
  size -= 4;
  char* startSet = nullptr;
  char* endSet = nullptr;
  if (ownSets) {
    if (startLength > size) startLength = static_cast<unsigned>(size);
    startSet = Copy(data, startLength);
    data += startLength;
    size -= startLength;
    if (endLength > size) endLength = static_cast<unsigned>(size);
    endSet = Copy(data, endLength);
    data += endLength;
    size -= endLength;
  }
  const LayoutParams params{rows, tab, ownSets ? startSet : DefaultStartSet().c_str(),
                            ownSets ? endSet : DefaultEndSet().c_str()};
  ColumnLayout layout;
  BuildColumnLayout(layout, params);

  auto record = static_cast<LineRecord*>(AllocBlock(sizeof(LineRecord)));
  record->text = Copy(data, size); // exactly sized: a read past the terminator is caught
  const char* text = record->text;
  size_t length = std::strlen(text);
  LineList* head = NewLineList();
  ColumnMap* map = NewColumnMap();
  AppendNode(head, record);
  ListNode* line = head->next;
  RecountAllColumns(layout, head, map, line);
  int columns = LineColumns(map, 1);
  Require(columns == CountColumns(layout, text) && columns >= 1);
  Require(TotalColumns(map) == columns && FirstColumnOfLine(head, map, line) == 1);

  // The walk itself: items in order inside the line, breaks only after the first item.
  struct Placed {
    const char* item;
    int column, row;
  };
  std::vector<Placed> placed;
  ColumnWalk w;
  StartColumnWalk(w, layout, text);
  int column = 0;
  bool first = true;
  // The walk's tab width: below 1 it counts as 1, above the column height as the height.
  const int height = params.rowsInUnits < 2 ? 2 : params.rowsInUnits;
  const int tabWidth = std::clamp(params.tabWidth, 1, height);
  while (true) {
    const char* at = w.next;
    const int rowBefore = w.row;
    if (!StepColumnWalk(w)) break;
    Require(!(first && w.broke));
    first = false;
    if (w.broke) ++column;
    Require(w.item >= text && w.item <= text + length && w.next <= text + length);
    Require(w.next == NextChar(w.item) && w.next > at);
    // What the painter draws from: the row reached is the row the item started at (0 after a
    // break) plus its width, a tab reaching the next stop; an annotation's ruby text
    // follows its 《 and the item is its 》 or the terminator; markup alone takes no room.
    const int from = w.broke ? 0 : rowBefore;
    if (w.ruby) {
      Require(IsRubyOpen(at) && w.ruby == at + 2 && !w.placed && w.row == from);
      Require(*w.item == '\0' || IsRubyClose(w.item));
      for (const char* p = w.ruby; p < w.item; p = NextChar(p)) Require(!IsRubyClose(p));
    } else {
      Require(w.item == at);
      if (!w.placed) {
        Require(IsRubyMarker(at) && w.row == from);
      } else if (*at == '\t') {
        Require(w.row > from && w.row - from <= tabWidth && w.row % tabWidth == 0);
      } else {
        Require(w.row - from == (IsLeadByte(static_cast<unsigned char>(*at)) ? 2 : 1));
      }
    }
    if (w.placed) placed.push_back({w.item, column, w.row});
  }
  Require(column + 1 == columns);

  // Locating and finding are linear in the line; keep the quadratic checks to short lines.
  if (length <= 2048) {
    std::vector<bool> seen(columns, false);
    seen[0] = true; // an empty line, or one of markup only, still has its column
    for (const Placed& c : placed) {
      ColumnRow at = LocateInColumns(layout, head, map, line, c.item);
      Require(at.column == 1 + c.column && at.row == c.row && at.column <= columns);
      seen[at.column - 1] = true;
      const char* back = FindCharInLine(layout, text, at.column - 1, at.row - 1);
      Require(back == c.item);
      const char* p = nullptr;
      Require(FindPosition(layout, head, map, at.column - 1, at.row - 1, p) == line && p == c.item);
    }
    // Columns without a character (markup only, after a break) are seen by FindCharInLine.
    for (int k = 0; k < columns && length > 0; ++k) {
      const char* top = FindCharInLine(layout, text, k, -1);
      Require(top != nullptr && top >= text && top <= text + length);
      seen[k] = true;
    }
    for (int k = 0; k < columns; ++k) Require(seen[k]);
    Require(FindCharInLine(layout, text, columns, -1) == nullptr);
    Require(LocateInColumns(layout, head, map, line, text + length).column == columns);
  }

  // With ruby spaced (text cell 16, ruby cell from the input) and notes read, the count still
  // agrees with the walk, rows never go back within a column, and each spaced annotation's ruby
  // rows hold its base.
  for (bool notes : {false, true}) {
    LayoutParams spaced = params;
    spaced.notes = notes;
    spaced.textHalf = 8;
    spaced.rubyHalf = 2 + (tab + 1) % 7;
    ColumnLayout l;
    BuildColumnLayout(l, spaced);
    ColumnWalk s;
    LineNotes held;
    StartLineWalk(s, l, text, 0, held);
    int count = 1;
    int last = 0;
    while (StepColumnWalk(s)) {
      if (s.broke) {
        ++count;
        last = 0;
      }
      Require(s.row >= last && s.at >= 0 && s.item >= text && s.item <= text + length);
      last = s.row;
      if (s.ruby && s.baseAt >= 0) Require(s.rubyFrom <= s.baseAt && s.rubyTo >= s.row);
    }
    Require(CountColumns(l, text) == count + TrailingColumns(s));
  }

  FreeLineList(head);
  FreeColumnMap(map);
  FreeBlock(startSet);
  FreeBlock(endSet);
  return 0;
}
