// libFuzzer target: the ruby markup on arbitrary bytes. Every annotation a walker meets ends
// inside the line at a closer or the terminator, and the base of every opener lies inside the
// line before it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/layout/Ruby.h"
#include "core/text/SjisChar.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

void CheckBase(const char* line, int r) {
  int base = FindRubyBase(line, r);
  if (r == 2) {
    Require(base == -1);
  } else {
    Require(base >= 0 && base <= r - 3); // at least one byte of base before the opener
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exactly sized copy, so that any read past the terminator is caught.
  size_t n = strnlen(reinterpret_cast<const char*>(data), size);
  char* line = static_cast<char*>(std::malloc(n + 1));
  std::memcpy(line, data, n);
  line[n] = '\0';
  const char* end = line + n;

  // The walk every text walker makes: at each character, an annotation is one item.
  for (const char* p = line; *p;) {
    const char* ruby = nullptr;
    const char* q = SkipRubyAnnotation(p, &ruby);
    if (ruby) {
      Require(IsRubyOpen(p) && ruby == p + 2);
      Require(q >= ruby && q <= end);
      Require(*q == '\0' || IsRubyClose(q));
      CheckBase(line, static_cast<int>(ruby - line));
    } else {
      Require(q == p && !IsRubyOpen(p));
    }
    const char* next = NextChar(q);
    Require(next > p && next <= end);
    p = next;
  }
  // FindRubyBase only reads before the opener: any opener bytes will do, in step or not.
  for (size_t i = 0; i + 1 < n; ++i)
    if (IsRubyOpen(line + i)) CheckBase(line, static_cast<int>(i + 2));

  for (size_t i = 0; i + 1 < size; ++i) {
    int c = CharClass(data[i], data[i + 1]);
    Require(c == 1 || c == 2 || c == 3 || c == 4 || c == 5 || c == 6 || c == 12);
  }
  std::free(line);
  return 0;
}
