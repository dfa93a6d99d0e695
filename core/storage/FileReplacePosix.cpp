// Replacing a file by a complete new one on POSIX systems: rename(2) replaces the target
// atomically, so a reader sees the old file or the new one, never a half-written one.
#include "core/storage/FileReplace.h"

#include <cstdio>

bool ReplaceFileByRename(const char* from, const char* to) noexcept {
  if (!from || !to) return false;
  return std::rename(from, to) == 0;
}
