// Replacing a file by a complete new one on POSIX systems: rename(2) replaces the target
// atomically, so a reader sees the old file or the new one, never a half-written one.
#include "core/storage/FileReplace.h"

#include <cerrno>
#include <cstdio>

bool ReplaceFileByRename(const char* from, const char* to, WriteFailure* why) noexcept {
  const bool replaced = from && to && std::rename(from, to) == 0;
  if (!replaced && why) *why = from && to ? WriteFailureOfErrno(errno) : WriteFailure::Other;
  return replaced;
}
