// Replacing a file by a complete new one in Sendara.exe. std::rename fails on Windows when the
// target exists, so MoveFileExA replaces it, and write-through returns only once the move has
// reached the disk.
#include "system/FileReplaceWin32.h"

WriteFailure WriteFailureOfSystemError(DWORD error) {
  switch (error) {
  case ERROR_ACCESS_DENIED:
  case ERROR_WRITE_PROTECT:
  case ERROR_SHARING_VIOLATION:
  case ERROR_LOCK_VIOLATION:
    return WriteFailure::Denied;
  case ERROR_DISK_FULL:
  case ERROR_HANDLE_DISK_FULL:
    return WriteFailure::Full;
  default:
    return WriteFailure::Other;
  }
}

bool ReplaceFileByMove(const char* from, const char* to, WriteFailure* why) noexcept {
  const bool replaced =
      from && to && MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (!replaced && why)
    *why = from && to ? WriteFailureOfSystemError(GetLastError()) : WriteFailure::Other;
  return replaced;
}
