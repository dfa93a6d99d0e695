// Bookmark records, their sorted list and the ".siori" file beside the text.
#pragma once
#include <cstdint>
#include "core/layout/TextPosition.h"
#include "core/storage/FileReplace.h"

struct ListNode;
struct LineList;

enum {
  BOOKMARK_KIND_USER = 0,
  BOOKMARK_KIND_LAST_READ = 1,
};

struct BookmarkRecord {
  ListNode* lineNode;  // resolved position: the line, or null
  const char* charPtr; // resolved position: the character, or null
  int32_t lineNumber;  // 1-based line index in the document; -1 = none
  int32_t byteOffset;  // byte offset in the line; -1 = none (start of line)
  int32_t kind;        // BOOKMARK_KIND_*; other values are kept and treated like 0
};

ListNode* InsertBookmark(ListNode* list, int32_t lineNumber, int32_t byteOffset,
                         int32_t kind) noexcept;
int CompareBookmarkKeys(int32_t line1, int32_t offset1, int32_t line2, int32_t offset2) noexcept;
int32_t FindLastReadIndex(const ListNode* list) noexcept;
void RemoveBookmarkAt(ListNode* list, int32_t index) noexcept;
void FreeBookmarkList(ListNode* list) noexcept;
void ResolveBookmark(const LineList* lines, BookmarkRecord* record) noexcept;
void ResolveBookmarks(const LineList* lines, ListNode* list) noexcept;
void UnresolveBookmarks(ListNode* list) noexcept;
void AddBookmark(const LineList* lines, ListNode* list, const TextPosition& position,
                 int32_t kind) noexcept;
ListNode* ReadBookmarkFile(const char* path) noexcept;
void ParseBookmarkLine(ListNode* list, const char* line) noexcept;
// Writes the list to a new file beside `path` and lets `replace` move it over `path`, so that the
// old file is replaced only by a complete new one. 1 on success; 0 otherwise (nothing changed),
// and for an empty list, which removes the file. `why`, when given, is WriteFailure::None unless
// the old file (or its absence) is all that is left where a new one should be.
int WriteBookmarkFile(const char* path, const ListNode* list, FileReplacer replace,
                      WriteFailure* why = nullptr) noexcept;
// Deletes the temporary file a save of `path` writes first, left behind when such a save was
// killed before it could replace the file.
void RemoveStaleBookmarkTemp(const char* path) noexcept;
int StripBookmarkSuffix(char* path) noexcept;
// Appends ".siori" when it fits the path buffer (kPathBufferSize bytes); returns 0 (path unchanged)
// when it does not.
int AppendBookmarkSuffix(char* path) noexcept;
// Verifies the list's order and uniqueness rules; for tests and debug builds.
bool BookmarkListCheck(const ListNode* list) noexcept;
