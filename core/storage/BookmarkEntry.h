// The text of one bookmark list entry: "152行 : " and the rest of the line from the bookmarked
// character as drawn (without ruby markup), at most 510 bytes and never cut inside a double-byte
// character.
#pragma once
#include <cstddef>

#include "core/storage/BookmarkStore.h"
#include "core/layout/ColumnLocator.h"

constexpr size_t kBookmarkEntryMax = 510; // bytes of an entry, the NUL not counted

enum {
  BOOKMARK_ENTRY_SKIPPED = 0,    // the head or a last-read record: no entry
  BOOKMARK_ENTRY_UNRESOLVED = 1, // "----", an entry without a record
  BOOKMARK_ENTRY_LISTED = 2,     // "N行 : text", an entry for the record
};

// Formats the entries of a list in list order. Records of one line come in ascending offset
// order, so the column walk of a line goes on from the previous record instead of starting
// again: a list of k bookmarks on a line costs one walk of that line.
struct BookmarkEntryFormatter {
  const ColumnLayout* layout;
  const LineList* lines;
  const ColumnMap* columns; // the view's counts of the lines
  const char* columnFormat; // "%d行": the first "%d" becomes the column number, "%%" a "%"
  ColumnLocator locator;
  const char* lastPlace; // the place the locator reached last, or null
};

void StartBookmarkEntries(BookmarkEntryFormatter& formatter, const ColumnLayout& layout,
                          const LineList* lines, const ColumnMap* columns,
                          const char* columnFormat) noexcept;
// One BOOKMARK_ENTRY_* value; `out` holds the entry text for the other two (empty for SKIPPED).
int FormatBookmarkEntry(BookmarkEntryFormatter& formatter, const BookmarkRecord* record,
                        char (&out)[kBookmarkEntryMax + 1]) noexcept;
