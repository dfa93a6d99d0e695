// The table of contents' headings: the note reader finds them, the copy's text extraction gives
// their text as drawn.
#include "core/document/List.h"
#include "core/layout/Headings.h"

#include <cstring>

#include "core/layout/PlainText.h"
#include "core/layout/Notes.h"
#include "core/text/SjisChar.h"
#include "core/text/TextLength.h"

namespace {

// The first `most` units of a UTF-16 text of n units, not splitting a surrogate pair.
size_t WholeUnits(const char16_t* text, size_t n, size_t most) {
  if (n <= most) return n;
  return most > 0 && text[most - 1] >= 0xD800 && text[most - 1] < 0xDC00 ? most - 1 : most;
}

// The heading [begin, end) of `line` as drawn, cut to kHeadingTextMax bytes (and units).
void MakeHeading(Heading& h, ListNode* node, const char* line, const char* begin, const char* end) {
  h.line = node;
  h.at = begin;
  h.text[0] = '\0';
  h.wide[0] = 0;
  if (begin >= end) return;
  const char* last = begin; // the first byte of the range's last character
  for (const char* p = begin; *p && p < end; p = NextChar(p)) last = p;
  const size_t n = static_cast<size_t>(end - begin);
  char stack[kHeadingTextMax + 1];
  char* out = n <= kHeadingTextMax ? stack : static_cast<char*>(AllocBlock(n + 1));
  if (!out) return;
  // With its gaiji notes, for the wide text; then with 〓 for them.
  const size_t kept =
      static_cast<size_t>(AppendDrawnText(out, line, begin, last, true, false) - out);
  char16_t wideStack[kHeadingTextMax + 1];
  char16_t* wide = kept <= kHeadingTextMax
                       ? wideStack
                       : static_cast<char16_t*>(AllocBlock(sizeof(char16_t) * (kept + 1)));
  if (wide) {
    const size_t units = CopiedTextToUtf16(out, kept, wide);
    const size_t take = WholeUnits(wide, units, kHeadingTextMax);
    std::memcpy(h.wide, wide, sizeof(char16_t) * take);
    h.wide[take] = 0;
    if (wide != wideStack) FreeBlock(wide);
  }
  AppendDrawnText(out, line, begin, last, true, true);
  std::memcpy(h.text, out, WholeCharPrefix(out, kHeadingTextMax));
  h.text[WholeCharPrefix(out, kHeadingTextMax)] = '\0';
  if (out != stack) FreeBlock(out);
}

// `more` appended to the heading's texts, as far as they have room.
void JoinHeading(Heading& h, const Heading& more) {
  const size_t have = TextLength(h.text);
  const size_t take = WholeCharPrefix(more.text, kHeadingTextMax - have);
  std::memcpy(h.text + have, more.text, take);
  h.text[have + take] = '\0';
  size_t wideHave = 0, wideMore = 0;
  while (h.wide[wideHave]) ++wideHave;
  while (more.wide[wideMore]) ++wideMore;
  const size_t wideTake = WholeUnits(more.wide, wideMore, kHeadingTextMax - wideHave);
  std::memcpy(h.wide + wideHave, more.wide, sizeof(char16_t) * wideTake);
  h.wide[wideHave + wideTake] = 0;
}

} // namespace

void ForEachHeading(const LineList* lines, bool (*visit)(void* context, const Heading& heading),
                    void* context) noexcept {
  if (!lines || !visit) return;
  Heading h;
  Heading block; // the lines of a heading block so far, joined
  bool inBlock = false;
  for (ListNode* node = lines->next; node; node = node->next) {
    const LineRecord* record = LineRecordOf(node);
    if (!record || !record->text) continue;
    const char* text = record->text;
    const bool blockLine =
        UnpackBlockState(LineBlockState(record->block, text)).flags & kBlockHeadingMask;
    if (inBlock && !blockLine) {
      inBlock = false;
      if (block.text[0] && !visit(context, block)) return;
    }
    if (blockLine) {
      // A heading block of several lines is one heading: its lines' text joined.
      MakeHeading(h, node, text, text, text + TextLength(text));
      if (!inBlock) {
        block = h;
        inBlock = true;
      } else {
        JoinHeading(block, h);
      }
      if (!block.text[0]) block = h; // an empty first line: the heading begins at the next
      continue;
    }
    if (!MayHoldNotes(text) || (UnpackBlockState(record->block).flags & kBlockLegend)) continue;
    LineNotes notes;
    ReadNotes(text, notes);
    for (int32_t i = 0; i < notes.count; ++i) {
      const Note& n = notes.items[i];
      if (n.effect != NoteEffect::Heading) continue;
      if (n.kind != NoteKind::Forward && n.kind != NoteKind::RangeStart) continue;
      MakeHeading(h, node, text, text + n.targetBegin, text + n.targetEnd);
      if (h.text[0] && !visit(context, h)) return;
    }
  }
  if (inBlock && block.text[0]) visit(context, block);
}
