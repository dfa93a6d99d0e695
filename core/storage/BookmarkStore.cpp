// Bookmark records in their sorted list (the last-read record first, then the user's bookmarks
// by line and offset, no duplicates) and the ".siori" file beside the text: one "%d,%d,%d" line
// per record, CR LF. The file is replaced only by a complete new one, never rewritten in place.
#include "core/storage/BookmarkStore.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/document/LineIndex.h"
#include "core/document/LineSplitter.h"
#include "core/text/PathText.h"
#include "core/storage/QuotedField.h"

namespace {

constexpr int32_t kNone = -1;
constexpr char kSuffix[] = "siori";
constexpr size_t kSuffixBytes = sizeof kSuffix - 1;
constexpr char kTempSuffix[] = ".tmp";
// Beside a path too long for kTempSuffix, the new file is written under this name instead.
constexpr char kShortTempName[] = "~sd.tmp";

BookmarkRecord* RecordOf(const ListNode* node) noexcept {
  return static_cast<BookmarkRecord*>(node->payload);
}

bool IsRejectedKey(int32_t lineNumber, int32_t byteOffset) noexcept {
  return lineNumber == kNone && byteOffset == kNone;
}

// Like atoi (leading white space, optional sign, decimal digits, none give 0), but a value
// beyond the 32-bit range saturates instead of overflowing: bookmark files may be hostile.
int32_t ParseDecimal(const char* s) noexcept {
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = (*s++ == '-');
  constexpr long long kCap = 2147483648LL; // |INT32_MIN|; digits past it change nothing
  long long value = 0;
  for (; *s >= '0' && *s <= '9'; ++s)
    if (value <= kCap) value = value * 10 + (*s - '0');
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

struct BookmarkKey {
  int32_t lineNumber;
  int32_t byteOffset;
  int32_t kind;
};

// Fields 1 to 3 of a file line; missing fields leave (-1, -1, 0).
BookmarkKey ParseBookmarkFields(const char* line) noexcept {
  int32_t values[3] = {kNone, kNone, BOOKMARK_KIND_USER};
  const char* rest = line;
  for (int i = 0; i < 3 && rest; ++i) {
    char* field = nullptr;
    rest = ReadQuotedField(rest, &field);
    if (!field) break;
    values[i] = ParseDecimal(field);
    FreeBlock(field);
  }
  return {values[0], values[1], values[2]};
}

bool EqualsIgnoreCaseAscii(const char* a, const char* b) noexcept {
  for (;; ++a, ++b) {
    char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a + 32) : *a;
    char y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b + 32) : *b;
    if (x != y) return false;
    if (!x) return true;
  }
}

// A new record's node, linked directly after `at`. `spare` is a head that stays empty, so that
// AppendNode on it and the unlink are O(1) whatever the length of the list being built.
ListNode* LinkNewRecord(ListNode* spare, ListNode* at, const BookmarkKey& key) noexcept {
  BookmarkRecord* record = static_cast<BookmarkRecord*>(AllocBlock(sizeof(BookmarkRecord)));
  if (!record) return nullptr;
  record->lineNumber = key.lineNumber;
  record->byteOffset = key.byteOffset;
  record->kind = key.kind;
  ListNode* node = AppendNode(spare, record);
  if (!node) {
    FreeBlock(record);
    return nullptr;
  }
  UnlinkNode(spare, node);
  node->next = nullptr;
  InsertAfter(at, node);
  return node;
}

// The list that inserting `keys` one by one with InsertBookmark would give, built in
// O(n log n): the last kind-1 key first, then the other keys in stable order of their key with
// every later duplicate dropped. Reading a long hostile file stays fast this way. False when
// memory ran out (the records made so far stay in the list).
bool BuildBookmarkList(ListNode* list, BookmarkKey* keys, size_t count) noexcept {
  bool lastRead = false;
  BookmarkKey lastReadKey{};
  size_t users = 0;
  for (size_t i = 0; i < count; ++i) {
    if (IsRejectedKey(keys[i].lineNumber, keys[i].byteOffset)) continue;
    if (keys[i].kind == BOOKMARK_KIND_LAST_READ) {
      lastRead = true;
      lastReadKey = keys[i];
    } else {
      keys[users++] = keys[i]; // compacts in place: users <= i
    }
  }
  std::stable_sort(keys, keys + users, [](const BookmarkKey& a, const BookmarkKey& b) {
    return CompareBookmarkKeys(a.lineNumber, a.byteOffset, b.lineNumber, b.byteOffset) < 0;
  });
  size_t unique = 0;
  for (size_t i = 0; i < users; ++i)
    if (unique == 0 || CompareBookmarkKeys(keys[unique - 1].lineNumber, keys[unique - 1].byteOffset,
                                           keys[i].lineNumber, keys[i].byteOffset) != 0)
      keys[unique++] = keys[i];

  ListNode* spare = NewList();
  if (!spare) return false;
  bool ok = true;
  // Linking each record right after the head, the last one first, leaves them in order.
  for (size_t i = unique; i-- > 0 && ok;) ok = LinkNewRecord(spare, list, keys[i]) != nullptr;
  if (ok && lastRead) ok = LinkNewRecord(spare, list, lastReadKey) != nullptr;
  FreeNodes(spare);
  return ok;
}

// The name the new file is written under before it replaces `path`: path + ".tmp", or a short
// name in the same directory when that would not fit a path buffer. False when neither fits.
bool MakeTempPath(const char* path, char (&temp)[kPathBufferSize]) noexcept {
  const size_t n = std::strlen(path);
  if (n + sizeof kTempSuffix <= sizeof temp) {
    std::memcpy(temp, path, n);
    std::memcpy(temp + n, kTempSuffix, sizeof kTempSuffix);
    return true;
  }
  const char* name = FindFileNamePart(path);
  const size_t dir = name ? static_cast<size_t>(name - path) : 0;
  if (dir + sizeof kShortTempName > sizeof temp) return false;
  std::memcpy(temp, path, dir);
  std::memcpy(temp + dir, kShortTempName, sizeof kShortTempName);
  return true;
}

// What a bookmark file may hold: the digits, signs, commas and spaces of its records and the
// line ends between them.
bool IsRecordByte(unsigned char c) noexcept {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == ',' || c == ' ' || c == '\r' ||
         c == '\n';
}

// Brings the file's bytes to the plain form in place: a UTF-8 byte order mark is dropped, and a
// file in UTF-16 (told by its byte order mark) is narrowed to its characters. False when the
// file holds anything else than records: such a file is not one this program wrote, and
// reading it as records would make up bookmarks and lose the file on the next save.
bool ToRecordBytes(char* buffer, size_t* bytes) noexcept {
  const unsigned char* u = reinterpret_cast<const unsigned char*>(buffer);
  size_t n = *bytes;
  if (n >= 3 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) {
    std::memmove(buffer, buffer + 3, n - 3);
    n -= 3;
  } else if (n >= 2 && ((u[0] == 0xFF && u[1] == 0xFE) || (u[0] == 0xFE && u[1] == 0xFF))) {
    if (n % 2 != 0) return false;
    const bool little = u[0] == 0xFF;
    size_t out = 0;
    for (size_t i = 2; i < n; i += 2) {
      const unsigned char low = little ? u[i] : u[i + 1], high = little ? u[i + 1] : u[i];
      if (high != 0) return false;
      buffer[out++] = static_cast<char>(low); // out < i: never ahead of the bytes read
    }
    n = out;
  }
  for (size_t i = 0; i < n; ++i)
    if (!IsRecordByte(static_cast<unsigned char>(buffer[i]))) return false;
  buffer[n] = '\0';
  *bytes = n;
  return true;
}

} // namespace

int CompareBookmarkKeys(int32_t line1, int32_t offset1, int32_t line2, int32_t offset2) noexcept {
  if (line1 != line2) return line1 > line2 ? 1 : -1;
  if (offset1 != offset2) return offset1 > offset2 ? 1 : -1;
  return 0;
}

int32_t FindLastReadIndex(const ListNode* list) noexcept {
  if (!list) return kNone;
  int32_t index = 1;
  for (const ListNode* n = list->next; n; n = n->next, ++index)
    if (n->payload && RecordOf(n)->kind == BOOKMARK_KIND_LAST_READ) return index;
  return kNone;
}

void RemoveBookmarkAt(ListNode* list, int32_t index) noexcept {
  if (!list || index < 1) return; // the head is never removed
  ListNode* node = NthNode(list, index);
  if (!node || !UnlinkNode(list, node)) return;
  FreeBlock(node->payload);
  node->payload = nullptr;
  node->next = nullptr;
  FreeNodes(node);
}

ListNode* InsertBookmark(ListNode* list, int32_t lineNumber, int32_t byteOffset,
                         int32_t kind) noexcept {
  if (!list || IsRejectedKey(lineNumber, byteOffset)) return nullptr;
  ListNode* insertAfter = nullptr;
  if (kind == BOOKMARK_KIND_LAST_READ) {
    for (int32_t i; (i = FindLastReadIndex(list)) != kNone;) RemoveBookmarkAt(list, i);
    insertAfter = list;
  } else {
    ListNode* passed = list;
    for (ListNode* n = list->next; n; passed = n, n = n->next) {
      const BookmarkRecord* r = RecordOf(n);
      if (!r || r->kind == BOOKMARK_KIND_LAST_READ) continue;
      int c = CompareBookmarkKeys(r->lineNumber, r->byteOffset, lineNumber, byteOffset);
      if (c == 0) return nullptr;
      if (c > 0) {
        insertAfter = passed;
        break;
      }
    }
  }
  BookmarkRecord* record = static_cast<BookmarkRecord*>(AllocBlock(sizeof(BookmarkRecord)));
  if (!record) return nullptr;
  record->lineNumber = lineNumber;
  record->byteOffset = byteOffset;
  record->kind = kind;
  ListNode* node = AppendNode(list, record);
  if (!node) {
    FreeBlock(record);
    return nullptr;
  }
  if (insertAfter) {
    UnlinkNode(list, node);
    InsertAfter(insertAfter, node);
  }
  return node;
}

void FreeBookmarkList(ListNode* list) noexcept {
  if (!list) return;
  for (ListNode* n = list->next; n; n = n->next) {
    FreeBlock(n->payload);
    n->payload = nullptr;
  }
  FreeNodes(list);
}

namespace {

// How far a line's text is known to run without its end: kept from one record to the next, so
// that many bookmarks on one long line do not each count its bytes again.
struct LineScan {
  const ListNode* node;
  size_t scanned;
};

void ResolveWith(const LineList* lines, BookmarkRecord* record, LineScan& scan) noexcept {
  if (!record || (record->lineNode && record->charPtr)) return;
  ListNode* node = NthNode(lines, record->lineNumber);
  if (!node || node == static_cast<const ListNode*>(lines) || !node->payload) return;
  const char* text = static_cast<const LineRecord*>(node->payload)->text;
  if (!text) return;
  if (record->byteOffset < 0) {
    record->charPtr = text;
  } else {
    // An offset equal to the length points at the end of the line; beyond it, unresolved.
    const size_t offset = static_cast<size_t>(record->byteOffset);
    if (scan.node != node) scan = LineScan{node, 0};
    while (scan.scanned < offset && text[scan.scanned]) ++scan.scanned;
    if (scan.scanned < offset) return;
    record->charPtr = text + offset;
  }
  record->lineNode = node;
}

} // namespace

void ResolveBookmark(const LineList* lines, BookmarkRecord* record) noexcept {
  LineScan scan{nullptr, 0};
  ResolveWith(lines, record, scan);
}

void ResolveBookmarks(const LineList* lines, ListNode* list) noexcept {
  if (!list) return;
  LineScan scan{nullptr, 0};
  for (ListNode* n = list->next; n; n = n->next) ResolveWith(lines, RecordOf(n), scan);
}

void UnresolveBookmarks(ListNode* list) noexcept {
  if (!list) return;
  for (ListNode* n = list->next; n; n = n->next) {
    if (BookmarkRecord* r = RecordOf(n)) {
      r->lineNode = nullptr;
      r->charPtr = nullptr;
    }
  }
}

void AddBookmark(const LineList* lines, ListNode* list, const TextPosition& position,
                 int32_t kind) noexcept {
  ListNode* line = position.line;
  if (!line || !line->payload) return;
  const LineRecord* record = static_cast<const LineRecord*>(line->payload);
  const int32_t lineNumber = LineIndexOrdinal(lines, line);
  // A node of another list would break the rule that resolved records point into the store.
  if (lineNumber < 1) return;
  const int32_t byteOffset =
      position.character ? static_cast<int32_t>(position.character - record->text) : kNone;
  ListNode* node = InsertBookmark(list, lineNumber, byteOffset, kind);
  if (!node) return;
  BookmarkRecord* added = RecordOf(node);
  added->lineNode = line;
  added->charPtr = position.character;
}

void ParseBookmarkLine(ListNode* list, const char* line) noexcept {
  if (!list || !line) return;
  const BookmarkKey key = ParseBookmarkFields(line);
  InsertBookmark(list, key.lineNumber, key.byteOffset, key.kind);
}

ListNode* ReadBookmarkFile(const char* path) noexcept {
  if (!path || !*path) return nullptr;
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return nullptr;
  long length = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
  // Sizes are 32-bit values, as in the loader; a directory reports an absurd one.
  if (length < 0 || length >= INT32_MAX || std::fseek(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    return nullptr;
  }
  const size_t size = static_cast<size_t>(length);
  char* buffer = static_cast<char*>(AllocBlock(size + 1));
  if (!buffer) {
    std::fclose(file);
    return nullptr;
  }
  const size_t got = size ? std::fread(buffer, 1, size, file) : 0;
  std::fclose(file);
  size_t bytes = got;
  if (got < size || !ToRecordBytes(buffer, &bytes)) {
    FreeBlock(buffer);
    return nullptr;
  }

  // One key per line; the lines are counted first so that one block holds every key.
  size_t lines = 1;
  {
    LineSplitter s;
    StartSplitting(s);
    size_t b, e;
    for (size_t i = 0; i < bytes; ++i)
      if (SplitByte(s, buffer, i, &b, &e)) ++lines;
  }
  BookmarkKey* keys = static_cast<BookmarkKey*>(AllocBlock(lines * sizeof(BookmarkKey)));
  ListNode* list = keys ? NewList() : nullptr;
  if (!list) {
    FreeBlock(keys);
    FreeBlock(buffer);
    return nullptr;
  }
  size_t count = 0;
  SplitBuffer(buffer, bytes, [&](char* begin, char* end) {
    keys[count++] = ParseBookmarkFields(TerminateLine(begin, end));
  });
  const bool built = BuildBookmarkList(list, keys, count);
  FreeBlock(keys);
  FreeBlock(buffer);
  if (!built) {
    FreeBookmarkList(list);
    return nullptr;
  }
  return list;
}

WriteFailure WriteFailureOfErrno(int error) noexcept {
  switch (error) {
  case EACCES:
  case EPERM:
  case EROFS:
  case EBUSY:
    return WriteFailure::Denied;
  case ENOSPC:
#ifdef EDQUOT
  case EDQUOT:
#endif
    return WriteFailure::Full;
  default:
    return WriteFailure::Other;
  }
}

int WriteBookmarkFile(const char* path, const ListNode* list, FileReplacer replace,
                      WriteFailure* why) noexcept {
  WriteFailure failure = WriteFailure::None;
  if (why) *why = WriteFailure::None;
  if (!path || !*path || !replace) {
    if (why) *why = WriteFailure::Other;
    return 0;
  }
  if (CountElements(list) == 0) {
    // An empty list leaves no file; one that cannot be removed still holds the old records.
    errno = 0;
    if (std::remove(path) != 0 && errno != ENOENT && why) *why = WriteFailureOfErrno(errno);
    return 0;
  }
  char temp[kPathBufferSize];
  if (!MakeTempPath(path, temp)) {
    if (why) *why = WriteFailure::Other;
    return 0;
  }
  errno = 0;
  std::FILE* file = std::fopen(temp, "wb");
  if (!file) {
    if (why) *why = WriteFailureOfErrno(errno);
    return 0;
  }
  bool ok = true;
  for (const ListNode* n = list->next; n && ok; n = n->next) {
    const BookmarkRecord* r = RecordOf(n);
    if (r && std::fprintf(file, "%d,%d,%d\r\n", static_cast<int>(r->lineNumber),
                          static_cast<int>(r->byteOffset), static_cast<int>(r->kind)) < 0)
      ok = false;
  }
  if (std::fflush(file) != 0 || std::ferror(file)) ok = false;
  if (!ok) failure = WriteFailureOfErrno(errno);
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    failure = WriteFailureOfErrno(errno);
  }
  // The old file is replaced only by a complete new one; a failed write leaves it as it was.
  if (!ok || !replace(temp, path, &failure)) {
    std::remove(temp);
    if (why) *why = failure;
    return 0;
  }
  return 1;
}

void RemoveStaleBookmarkTemp(const char* path) noexcept {
  char temp[kPathBufferSize];
  if (path && *path && MakeTempPath(path, temp)) std::remove(temp);
}

int StripBookmarkSuffix(char* path) noexcept {
  if (!path) return 0;
  char* dot = std::strrchr(path, '.'); // "." is never a Shift_JIS trail byte
  if (!dot || !EqualsIgnoreCaseAscii(dot + 1, kSuffix)) return 0;
  *dot = 0;
  return 1;
}

int AppendBookmarkSuffix(char* path) noexcept {
  if (!path) return 0;
  const size_t n = std::strlen(path);
  // The path, the suffix and the NUL must fit a path buffer.
  if (n + 1 + kSuffixBytes + 1 > static_cast<size_t>(kPathBufferSize)) return 0;
  path[n] = '.';
  std::memcpy(path + n + 1, kSuffix, sizeof kSuffix);
  return 1;
}

bool BookmarkListCheck(const ListNode* list) noexcept {
  if (!list || list->payload) return false;
  // A cycle would make every walk endless: tortoise and hare.
  for (const ListNode *slow = list, *fast = list; fast && fast->next;) {
    slow = slow->next;
    fast = fast->next->next;
    if (slow == fast) return false;
  }
  const BookmarkRecord* previous = nullptr;
  int32_t index = 1;
  for (const ListNode* n = list->next; n; n = n->next, ++index) {
    const BookmarkRecord* r = RecordOf(n);
    if (!r || IsRejectedKey(r->lineNumber, r->byteOffset)) return false;
    // A resolved record's character lies in its line's text, the terminating NUL included.
    if (r->lineNode && r->charPtr) {
      const LineRecord* line = static_cast<const LineRecord*>(r->lineNode->payload);
      if (!line || r->charPtr < line->text || r->charPtr > line->text + std::strlen(line->text))
        return false;
    }
    if (r->kind == BOOKMARK_KIND_LAST_READ) {
      if (index != 1) return false;
      continue;
    }
    if (previous && CompareBookmarkKeys(previous->lineNumber, previous->byteOffset, r->lineNumber,
                                        r->byteOffset) >= 0)
      return false;
    previous = r;
  }
  return true;
}
