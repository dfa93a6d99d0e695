// libFuzzer target: the note reader on arbitrary bytes. Every note it keeps lies inside the line,
// in text order without overlap, opens with ［＃ (a gaiji with ※［＃) and closes with ］; targets,
// quotes and texts lie inside the line, a forward reference's target before its note, and the
// two notes of a range name each other. The walk with notes steps forwards inside the line, counts
// what CountColumns counts, and every cell it places is found again where it was placed (a
// figure's later columns, which repeat its note, by their column).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/layout/ColumnMap.h"
#include "core/layout/ColumnBreaker.h"
#include "core/document/List.h"
#include "core/layout/ColumnBreaker.h"
#include "core/layout/Notes.h"
#include "core/layout/PositionMap.h"
#include "core/layout/PositionMap.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

void RequireRange(int32_t b, int32_t e, int32_t n) {
  if (b == -1 && e == -1) return;
  Require(b >= 0 && b <= e && e <= n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exactly sized copy, so that any read past the terminator is caught.
  size_t n = strnlen(reinterpret_cast<const char*>(data), size);
  char* line = static_cast<char*>(AllocBlock(n + 1)); // the line record's text, freed with it
  std::memcpy(line, data, n);
  line[n] = '\0';
  const int32_t length = static_cast<int32_t>(n);

  LineNotes notes;
  ReadNotes(line, notes);
  int32_t previousEnd = 0;
  for (int32_t i = 0; i < notes.count; ++i) {
    const Note& note = notes.items[i];
    Require(note.begin >= previousEnd && note.end <= length);
    previousEnd = note.end;
    // An accent run: its brackets 〔 〕 hidden, each composed letter a unit of its own.
    const bool bracket = note.end - note.begin == 2 && line[note.begin] == '\x81' &&
                         (line[note.begin + 1] == '\x6B' || line[note.begin + 1] == '\x6C');
    if (bracket) continue;
    if (note.effect == NoteEffect::Accent) {
      Require(note.kind == NoteKind::Gaiji && note.end - note.begin <= 3 &&
              GaijiOfUnit(line, note).count == 1);
      continue;
    }
    Require(note.begin + 6 <= note.end);
    const char* open = line + note.begin + (note.kind == NoteKind::Gaiji ? 2 : 0);
    if (note.kind == NoteKind::Gaiji) Require(std::memcmp(line + note.begin, "\x81\xA6", 2) == 0);
    Require(std::memcmp(open, "\x81\x6D\x81\x94", 4) == 0);
    Require(std::memcmp(line + note.end - 2, "\x81\x6E", 2) == 0);
    RequireRange(note.targetBegin, note.targetEnd, length);
    RequireRange(note.quoteBegin, note.quoteEnd, length);
    RequireRange(note.textBegin, note.textEnd, length);
    if (note.kind == NoteKind::Forward)
      Require(note.targetBegin >= 0 && note.targetEnd <= note.begin);
    if (note.kind == NoteKind::RangeStart || note.kind == NoteKind::RangeEnd) {
      Require(note.pair >= 0 && note.pair < notes.count);
      Require(notes.items[note.pair].pair == i);
    }
  }
  const uint32_t state = NextBlockState(0x01020304u, line);
  size_t lead = 0; // the ideographic spaces before a block note
  while (lead + 1 < n && std::memcmp(line + lead, "\x81\x40", 2) == 0) lead += 2;
  if (n - lead < 8 || (std::memcmp(line + lead, "\x81\x6D\x81\x94\x82\xB1\x82\xB1", 8) != 0 &&
                       std::memcmp(line + lead, "\x81\x6D\x81\x94\x8E\x9A", 6) != 0))
    Require((state & kBlockLayoutBits) == 0x01020304u); // the head's tracking aside
  const BlockState s = UnpackBlockState(state);
  Require(s.indent <= kMaxNoteCells && s.wrapIndent <= kMaxNoteCells && s.raise <= kMaxNoteCells);
  if (IsPageBreakLine(line))
    Require(notes.count == 1 && notes.items[0].effect == NoteEffect::PageBreak);

  // The walk under a short layout, the line opening inside blocks of the input's choosing.
  LayoutParams params{n ? 4 + data[0] % 20 : 10, 4, nullptr, nullptr};
  params.notes = true;
  params.pageStep = 3;
  ColumnLayout layout;
  BuildColumnLayout(layout, params);
  const uint32_t block =
      n > 1 ? PackBlockState(BlockState{
                  static_cast<uint8_t>(data[1] % 12), static_cast<uint8_t>((data[1] >> 4) % 12),
                  static_cast<uint8_t>(data[n - 1] % 6), static_cast<uint8_t>(data[n - 1] >> 5)})
            : 0;
  auto record = static_cast<LineRecord*>(AllocBlock(sizeof(LineRecord)));
  if (!record) return 0;
  record->text = line;
  record->block = block;
  LineList* head = NewLineList();
  ColumnMap* map = NewColumnMap();
  AppendNode(head, record);
  RecountAllColumns(layout, head, map, head);
  const int columns = LineColumns(map, 1);
  Require(columns >= 1);
  ColumnWalk w;
  LineNotes walkNotes;
  StartLineWalk(w, layout, line, block, walkNotes);
  int column = 0;
  const bool check = n <= 1024; // locating is linear: the quadratic checks on short lines
  while (true) {
    const char* at = w.next;
    if (!StepColumnWalk(w)) break;
    // A figure's later columns are its note again, each a column of its own.
    const bool continued = w.kind == WalkItem::Figure && w.part > 0;
    if (continued)
      Require(w.next == at && w.broke && w.placed && w.item < at);
    else
      Require(w.next > at && w.next <= line + n && w.item >= at && w.item <= w.next);
    Require(w.row >= 0 && w.at >= 0 && w.row <= layout.rowsInUnits + 2 * static_cast<int>(n));
    if (w.broke) ++column;
    if (check && w.placed && continued) {
      Require(FindCharInLine(layout, line, column, w.row - 1, block) == w.item);
    } else if (check && w.placed) {
      const ColumnRow found = LocateInColumns(layout, head, map, head->next, w.item);
      Require(found.column == 1 + column && found.row == w.row);
      Require(FindCharInLine(layout, line, column, w.row - 1, block) == w.item);
    }
  }
  if (!IsPageBreakLine(line)) Require(column + 1 + TrailingColumns(w) == columns);
  Require(CountColumns(layout, line, block) == column + 1 + TrailingColumns(w));
  FreeLineList(head); // frees the line too
  FreeColumnMap(map);
  return 0;
}
