// The text of one bookmark list entry. The column number comes from the same column walk the
// painter uses, so "152行" is the column the jump lands on and the status bar then shows.
#include "core/document/List.h"
#include "core/storage/BookmarkEntry.h"

#include <cstring>
#include <functional>

#include "core/layout/Figures.h"
#include "core/layout/Notes.h"
#include "core/layout/Ruby.h"
#include "core/text/SjisChar.h"

namespace {

constexpr char kUnresolved[] = "----";
constexpr char kSeparator[] = " : ";

// Appends bytes while they fit the entry; false once something did not fit.
struct EntryText {
  char* out;
  size_t length;

  bool Put(const char* bytes, size_t n) noexcept {
    if (length + n > kBookmarkEntryMax) return false;
    std::memcpy(out + length, bytes, n);
    length += n;
    out[length] = '\0';
    return true;
  }
  bool PutNumber(int value) noexcept {
    char digits[16];
    size_t n = 0;
    // In unsigned arithmetic so that INT_MIN has a magnitude too.
    unsigned magnitude =
        value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
      digits[sizeof digits - 1 - n++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude);
    if (value < 0) digits[sizeof digits - 1 - n++] = '-';
    return Put(digits + sizeof digits - n, n);
  }
};

// The column format with its first "%d" replaced, read as text and never as a printf format.
void PutColumnLabel(EntryText& text, const char* format, int column) noexcept {
  bool numbered = false;
  for (const char* p = format ? format : ""; *p;) {
    if (p[0] == '%' && p[1] == 'd' && !numbered) {
      if (!text.PutNumber(column)) return;
      numbered = true;
      p += 2;
    } else if (p[0] == '%' && p[1] == '%') {
      if (!text.Put(p, 1)) return;
      p += 2;
    } else {
      const char* next = NextChar(p);
      if (!text.Put(p, static_cast<size_t>(next - p))) return;
      p = next;
    }
  }
}

// The rest of `line` from `p` as the view draws it, in whole characters while they fit: markup
// that is never drawn (annotations, markers and, with `notes`, the notes) is left out, and a
// gaiji with its note is 〓, as the list's code-page text can hold no other character for it;
// so is a small picture drawn as a character (a figure's note is left out).
void PutDrawnText(EntryText& text, const char* line, const char* p, bool notes) noexcept {
  LineNotes list;
  if (notes && (MayHoldNotes(line) || MayHoldAccents(line))) ReadNotes(line, list);
  int32_t k = 0;
  while (*p) {
    while (k < list.count && line + list.items[k].end <= p) ++k;
    if (k < list.count && line + list.items[k].begin == p) {
      const Note& note = list.items[k++];
      FigureNote figure;
      const bool cell = note.kind == NoteKind::Gaiji ||
                        (ReadFigureNote(line, note.begin, note.end, &figure) &&
                         IsInlinePicture(figure));
      if (cell && !text.Put("\x81\xAC", 2)) return;
      p = line + note.end;
      continue;
    }
    const char* after = HiddenMarkupEnd(p);
    if (after != p) {
      p = after;
      continue;
    }
    const char* next = NextChar(p);
    if (!text.Put(p, static_cast<size_t>(next - p))) return;
    p = next;
  }
}

} // namespace

void StartBookmarkEntries(BookmarkEntryFormatter& formatter, const ColumnLayout& layout,
                          const LineList* lines, const ColumnMap* columns,
                          const char* columnFormat) noexcept {
  formatter = BookmarkEntryFormatter{};
  formatter.layout = &layout;
  formatter.lines = lines;
  formatter.columns = columns;
  formatter.columnFormat = columnFormat;
}

int FormatBookmarkEntry(BookmarkEntryFormatter& formatter, const BookmarkRecord* record,
                        char (&out)[kBookmarkEntryMax + 1]) noexcept {
  out[0] = '\0';
  if (!record || record->kind == BOOKMARK_KIND_LAST_READ) return BOOKMARK_ENTRY_SKIPPED;
  EntryText text{out, 0};
  if (!record->lineNode || !record->charPtr || !record->lineNode->payload) {
    text.Put(kUnresolved, sizeof kUnresolved - 1);
    return BOOKMARK_ENTRY_UNRESOLVED;
  }
  // Walk on along the same line when this place is not before the last; else start the line.
  ColumnLocator& locator = formatter.locator;
  if (locator.line != record->lineNode || !formatter.lastPlace ||
      std::less<const char*>()(record->charPtr, formatter.lastPlace))
    StartColumnLocator(locator, *formatter.layout, formatter.lines, formatter.columns,
                       record->lineNode);
  const ColumnRow at = LocateNext(locator, record->charPtr);
  formatter.lastPlace = record->charPtr;

  PutColumnLabel(text, formatter.columnFormat, at.column);
  if (!text.Put(kSeparator, sizeof kSeparator - 1)) return BOOKMARK_ENTRY_LISTED;
  const char* line = static_cast<const LineRecord*>(record->lineNode->payload)->text;
  PutDrawnText(text, line ? line : record->charPtr, record->charPtr,
               formatter.layout->params.notes != 0);
  return BOOKMARK_ENTRY_LISTED;
}
