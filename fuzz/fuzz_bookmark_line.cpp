// Fuzzes bookmark file content: every line of the input goes through ParseBookmarkLine, the
// list keeps its rules (BookmarkListCheck), and reading the same bytes as a ".siori" file
// gives the same list as inserting its lines one by one when they are bytes of records alone,
// and no list when another byte is among them.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/storage/BookmarkStore.h"
#include "core/document/LineSplitter.h"

namespace {

bool SameKeys(const ListNode* a, const ListNode* b) {
  for (a = a->next, b = b->next; a && b; a = a->next, b = b->next) {
    const BookmarkRecord* x = static_cast<const BookmarkRecord*>(a->payload);
    const BookmarkRecord* y = static_cast<const BookmarkRecord*>(b->payload);
    if (x->lineNumber != y->lineNumber || x->byteOffset != y->byteOffset || x->kind != y->kind)
      return false;
  }
  return !a && !b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  char* buffer = static_cast<char*>(std::malloc(size + 1));
  if (!buffer) std::abort();
  if (size) std::memcpy(buffer, data, size);

  ListNode* inserted = NewList();
  SplitBuffer(buffer, size, [&](char* begin, char* end) {
    ParseBookmarkLine(inserted, TerminateLine(begin, end));
  });
  if (!BookmarkListCheck(inserted)) std::abort();

  static const std::string path = "/tmp/sendara-fuzz-" + std::to_string(getpid()) + ".siori";
  static const int removeAtExit = std::atexit([] { std::remove(path.c_str()); });
  (void)removeAtExit;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  if (size && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  ListNode* read = ReadBookmarkFile(path.c_str());
  // Bytes of records alone read as the lines parse; any other byte makes the file unreadable,
  // unless it begins with a byte order mark, whose forms may read or not but never break a list.
  const bool records = std::all_of(data, data + size, [](uint8_t c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == ',' || c == ' ' || c == '\r' ||
           c == '\n';
  });
  const bool marked = size >= 2 && (data[0] == 0xEF || data[0] == 0xFF || data[0] == 0xFE);
  if (records && (!read || !BookmarkListCheck(read) || !SameKeys(read, inserted))) std::abort();
  if (!records && !marked && read) std::abort();
  if (read && !BookmarkListCheck(read)) std::abort();

  FreeBookmarkList(read);
  FreeBookmarkList(inserted);
  std::free(buffer);
  return 0;
}
