// Path and command-line text: the command tail, separators, the file-name part, the extension
// and bounded copies into the path buffers. Separator searches step with NextChar, so
// the trail byte of a character such as 表 (0x95 0x5C) is never taken for a backslash.
#include "core/text/PathText.h"

#include <cstring>

#include "core/text/SjisChar.h"

namespace {

// The last separator of a NUL-terminated path, walking whole characters; null when none.
const char* LastSeparator(const char* path) noexcept {
  const char* last = nullptr;
  for (const char* p = path; *p; p = NextChar(p))
    if (IsPathSeparator(static_cast<unsigned char>(*p))) last = p;
  return last;
}

} // namespace

const char* ParseCommandTail(const char* commandLine) noexcept {
  if (!commandLine) return "";
  const unsigned char* p = reinterpret_cast<const unsigned char*>(commandLine);
  if (*p == '"') {
    ++p;
    while (*p && *p != '"') ++p;
    if (*p == '"') ++p;
  } else {
    while (*p > 0x20) ++p; // bytes 0x81 and up are part of the word, not blanks
  }
  while (*p >= 0x01 && *p <= 0x20) ++p;
  return reinterpret_cast<const char*>(p);
}

bool IsPathSeparator(unsigned char b) noexcept { return b == '\\' || b == '/'; }

bool StripFileName(char* path) noexcept {
  if (!path) return false;
  char* last = const_cast<char*>(LastSeparator(path));
  if (!last) return false;
  *last = 0;
  return true;
}

const char* FindExtension(const char* path) noexcept {
  // A byte search is safe here: "." (0x2E) is never a Shift_JIS trail byte.
  if (!path) return nullptr;
  const char* dot = std::strrchr(path, '.');
  return dot ? dot + 1 : nullptr;
}

const char* FindFileNamePart(const char* path) noexcept {
  if (!path) return nullptr;
  const char* last = LastSeparator(path);
  return last ? last + 1 : nullptr;
}

void CopyPath(char* dst, const char* src) noexcept {
  const size_t n = WholeCharPrefix(src, static_cast<size_t>(kPathCopyLimit));
  if (n > 0) std::memmove(dst, src, n); // dst may be src itself
  dst[n] = 0;
}
